#include "Netfetch/service_request.h"

#include "local_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace kelvo::netfetch;
using kelvo::testing::LocalHttpServer;

struct AddressCase {
    const char* address;
    bool accepted;
};

TEST(ServiceRequest, ServiceAddressesAreHttpsOrLoopbackHttp) {
    const AddressCase cases[] = {
        {"https://events.example.com", true},
        {"HTTPS://events.example.com:8443/base/", true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:8080/crash/", true},
        {"http://events.example.com", false},
        {"http://127.0.0.10/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost:8080/", false},
        {"https://", false},
        {"https://user:secret@events.example.com/", false},
        {"https://events.example.com/a b", false},
        {"https://events.example.com/\n", false},
        {"ftp://events.example.com/", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const AddressCase& row : cases) {
        EXPECT_EQ(isServiceAddress(row.address), row.accepted) << row.address;
    }
}

TEST(ServiceRequest, PostsTheBodyWithItsHeaders) {
    LocalHttpServer server([](const LocalHttpServer::Request&) {
        return LocalHttpServer::Answer{200, {}, "ok"};
    });
    FetchSession session;
    FetchRequest request = serviceRequest(server.url("/1234/activities"), 5s);
    request.postBody = std::string("{\"a\":1}\0tail", 12);
    request.headers = {"Content-Type: application/json", "X-Broken: a\r\nInjected: yes"};
    const FetchResponse response = fetchAndWait(session, std::move(request));
    EXPECT_EQ(response.error, "");
    ASSERT_EQ(server.requestsReceived().size(), 1u);
    const LocalHttpServer::Request got = server.requestsReceived().front();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/1234/activities");
    EXPECT_EQ(got.body, std::string("{\"a\":1}\0tail", 12));
    EXPECT_EQ(got.header("content-type"), "application/json");
    EXPECT_EQ(got.header("injected"), "") << "a header holding a line break is not sent";
    EXPECT_EQ(got.header("expect"), "");
}

TEST(ServiceRequest, GivesUpOnASilentServerAfterItsTimeout) {
    LocalHttpServer server([](const LocalHttpServer::Request&) {
        return LocalHttpServer::Answer{200, {}, "", 30s};
    });
    FetchSession session;
    const FetchResponse response = fetchAndWait(session, serviceRequest(server.url("/track/"), 300ms));
    EXPECT_EQ(response.error, "The request timed out.");
    for (int wait = 0; wait < 400 && server.hangUps() == 0; ++wait) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(server.hangUps(), 1);
}

TEST(ServiceRequest, DoesNotFollowARedirect) {
    LocalHttpServer server([](const LocalHttpServer::Request& request) {
        return request.target == "/moved" ? LocalHttpServer::Answer{302, {{"Location", "/there"}}, ""}
                                          : LocalHttpServer::Answer{200, {}, "there"};
    });
    FetchSession session;
    FetchRequest request = serviceRequest(server.url("/moved"), 5s);
    request.postBody = "x";
    EXPECT_NE(fetchAndWait(session, std::move(request)).error, "");
    EXPECT_EQ(server.requests(), 1);
}

TEST(ServiceRequest, LetsOnlyLoopbackThroughTheLocalAddressRule) {
    EXPECT_EQ(serviceRequest("http://127.0.0.1:9/x", 1s).allowedLocalAddresses.size(), 1u);
    EXPECT_TRUE(serviceRequest("https://10.0.0.1/x", 1s).allowedLocalAddresses.empty());
    EXPECT_TRUE(serviceRequest("http://127.0.0.10/x", 1s).allowedLocalAddresses.empty());
}

TEST(ServiceRequest, FireAndForgetSendsEveryRequest) {
    LocalHttpServer server([](const LocalHttpServer::Request&) {
        return LocalHttpServer::Answer{500, {}, ""};
    });
    FetchSession session;
    {
        FireAndForget sender(session);
        for (int i = 0; i < 5; ++i) {
            sender.send(serviceRequest(server.url("/e" + std::to_string(i)), 5s));
        }
        for (int wait = 0; wait < 1000 && session.transfersInProgress() != 0; ++wait) {
            std::this_thread::sleep_for(5ms);
        }
    }
    EXPECT_EQ(server.requests(), 5);
}

} // namespace
