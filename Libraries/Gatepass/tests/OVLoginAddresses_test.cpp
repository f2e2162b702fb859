#include "Gatepass/OVCookieJar.h"
#include "Gatepass/OVLoginAddresses.h"

#include "GatepassTestSupport.h"

#include <gtest/gtest.h>

namespace {

using gatepass_test::testService;

OVLoginAddresses addresses() {
    return OVLoginAddresses(testService());
}

TEST(OVLoginAddresses, ThePagesAreBuiltOnTheConfiguredOrigins) {
    const OVLoginAddresses pages = addresses();
    EXPECT_EQ(pages.orvantaLoginEndpoint(), "https://m.social.example/login.php");
    EXPECT_EQ(pages.backlotAccessEndpoint(), "https://backlot.example/security/reauth_extern/");
    EXPECT_EQ(pages.backlotCSRFEndpoint(), "https://backlot.example/backlot/api/dtsg");
    EXPECT_EQ(pages.successEndpoint(), "https://www.social.example/connect/blank.html");
    EXPECT_EQ(pages.invalidRequestEndpoint(), "https://www.backlot.example/common/invalid_request.php");
    EXPECT_EQ(pages.deviceLoginEndpoint(), "https://m.social.example/login/save-device/");
    EXPECT_EQ(pages.newsfeedEndpoint(), "https://m.social.example/home.php");
}

TEST(OVLoginAddresses, CredentialsTravelOnlyToTheConfiguredOriginsOverHttps) {
    kelvo::preferences::LoginService local = testService();
    local.backlotOrigin = "http://127.0.0.1:9000";
    const OVLoginAddresses rules(local);
    const struct {
        const char* address;
        bool carries;
    } cases[] = {
        {"https://m.social.example/login.php", true},
        {"https://WWW.Social.Example/connect/blank.html?x=1", true},
        {"https://www.backlot.example:443/common/", true},
        {"http://127.0.0.1:9000/backlot/api/graphql/", true},
        {"http://m.social.example/login.php", false},       // plain http
        {"https://m.social.example:8443/login.php", false}, // another port
        {"https://social.example/", false},                 // a parent of a configured host
        {"https://evil.m.social.example/", false},          // a subdomain
        {"https://m.social.example.evil.example/", false},  // a host that only starts like one
        {"https://m.social.example@evil.example/", false},  // a user name hiding another host
        {"https://127.0.0.1:9000/backlot/", false},         // the loopback origin is http only
        {"http://127.0.0.1:9001/", false},                  // another loopback port
        {"http://localhost:9000/", false},
        {"ftp://m.social.example/", false},
        {"m.social.example/login.php", false},
        {"https://m.social.example\\@evil.example/", false},
        {"", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(rules.mayCarryCredentials(row.address), row.carries) << row.address;
    }
}

TEST(OVLoginAddresses, ACookieGoesOnlyWhereItsDomainPathAndSecurityAllow) {
    kelvo::preferences::LoginService local = testService();
    local.backlotOrigin = "http://127.0.0.1:9000";
    const OVLoginAddresses rules(local);
    const struct {
        OVCookie cookie;
        const char* address;
        bool sent;
    } cases[] = {
        {{"c_user", "1", ".social.example", "/", true}, "https://m.social.example/login.php", true},
        {{"c_user", "1", ".social.example", "/", true}, "https://www.social.example/", true},
        {{"c_user", "1", ".social.example", "/", true}, "https://www.backlot.example/", false},
        {{"c_user", "1", ".social.example", "/", true}, "https://evil.example/?.social.example", false},
        {{"xs", "s", "m.social.example", "/", true}, "https://m.social.example/", true},
        {{"xs", "s", "m.social.example", "/", true}, "https://www.social.example/", false}, // host only
        {{"xs", "s", ".m.social.example", "/", false}, "http://m.social.example/", false},  // never over http
        {{"xtrn", "x", "127.0.0.1", "/", false}, "http://127.0.0.1:9000/backlot/api/graphql/", true},
        {{"xtrn", "x", "127.0.0.1", "/", true},
         "http://127.0.0.1:9000/backlot/api/graphql/",
         false}, // secure
        {{"xtrn", "x", "127.0.0.1", "/backlot", false}, "http://127.0.0.1:9000/backlot/api", true},
        {{"xtrn", "x", "127.0.0.1", "/backlot", false}, "http://127.0.0.1:9000/backlotter", false},
        {{"xtrn", "x", "127.0.0.1", "/backlot", false}, "http://127.0.0.1:9000/other", false},
        // A public suffix, or the parent of an address in digits, is no cookie domain.
        {{"c_user", "1", ".example", "/", true}, "https://m.social.example/", false},
        {{"xtrn", "x", ".0.0.1", "/", false}, "http://127.0.0.1:9000/backlot/api", false},
        {{"c_user", "1", "", "/", true}, "https://m.social.example/", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(rules.sendsCookie(row.cookie, row.address), row.sent)
            << row.cookie.name << "@" << row.cookie.domain << row.cookie.path << " to " << row.address;
    }
}

TEST(OVCookieJar, KeepsOnlyTheConfiguredHostsCookiesAndSendsThemOnlyThere) {
    OVCookieJar jar(addresses());
    EXPECT_TRUE(jar.setCookie({"c_user", "100", ".social.example", "/", true}));
    EXPECT_TRUE(jar.setCookie({"xtrn", "x1", "backlot.example", "/", true}));
    EXPECT_FALSE(jar.setCookie({"tracker", "t", ".ads.example", "/", true}));
    EXPECT_FALSE(jar.setCookie({"wide", "w", ".com", "/", true}));
    EXPECT_FALSE(jar.setCookie({"wide", "w", ".example", "/", true})) << "a single label is a public suffix";
    EXPECT_EQ(jar.allCookies().size(), 2u);

    EXPECT_EQ(jar.cookieHeaderForAddress("https://m.social.example/home.php"), "c_user=100");
    EXPECT_EQ(jar.cookieHeaderForAddress("https://backlot.example/backlot/api/graphql/"), "xtrn=x1");
    EXPECT_EQ(jar.cookieHeaderForAddress("https://ads.example/"), "");
    EXPECT_EQ(jar.cookieHeaderForAddress("http://backlot.example/backlot/api/graphql/"), "");

    // Same name, domain and path: replaced in place.
    EXPECT_TRUE(jar.setCookie({"c_user", "200", ".social.example", "/", true}));
    EXPECT_EQ(jar.cookieWithName("c_user")->value, "200");
}

TEST(OVCookieJar, LooksUpAndDeletesTheFirstCookieOfANameOnly) {
    OVCookieJar jar(addresses());
    jar.setCookie({"xs", "first", "m.social.example", "/", true});
    jar.setCookie({"xs", "second", "www.social.example", "/", true});
    EXPECT_EQ(jar.cookieWithName("xs")->value, "first");
    EXPECT_FALSE(jar.cookieWithName("XS")); // names are case-sensitive
    EXPECT_TRUE(jar.deleteCookie("xs"));
    EXPECT_EQ(jar.cookieWithName("xs")->value, "second");
    EXPECT_TRUE(jar.deleteCookie("xs"));
    EXPECT_FALSE(jar.deleteCookie("xs"));
}

TEST(OVCookieJar, WithoutALoginServiceItKeepsNothing) {
    OVCookieJar jar;
    EXPECT_FALSE(jar.setCookie({"c_user", "1", ".social.example", "/", true}));
    EXPECT_EQ(jar.cookieHeaderForAddress("https://m.social.example/"), "");
}

TEST(OVPercentEncoded, EncodesAllButTheUnreservedBytes) {
    EXPECT_EQ(OVPercentEncoded("https://a.example/x?y=1&z"), "https%3A%2F%2Fa.example%2Fx%3Fy%3D1%26z");
    EXPECT_EQ(OVPercentEncoded("aZ09-._~ \xc3\xa9"), "aZ09-._~%20%C3%A9");
}

} // namespace
