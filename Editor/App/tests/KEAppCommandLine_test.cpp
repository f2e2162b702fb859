#include "KEAppCommandLine.h"

#include "Document/KEFileName.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace {

TEST(KEAppCommandLine, FileURLsBecomePathsAndOtherArgumentsStay) {
    struct Case {
        const char* argument;
        const char* expected;
    };
    const Case cases[] = {
        {"file:///home/ann/Proto%20One.lattix", "/home/ann/Proto One.lattix"},
        {"/home/ann/Proto.lattix", "/home/ann/Proto.lattix"},
        {"relative/Proto.kelvo", "relative/Proto.kelvo"},
        {"lattix-docs:///documentation/", "lattix-docs:///documentation/"},
        {"lattix-legal://licenses", "lattix-legal://licenses"},
        {"file://otherhost/share/x.lattix", "file://otherhost/share/x.lattix"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEAppCommandLine::documentOrURL(QString::fromUtf8(c.argument)), c.expected) << c.argument;
    }
}

// A file name need not be UTF-8: its bytes come through the command line, from the program's arguments as
// main reads them, and from a "file:" URL's escapes, to the path that is opened.
TEST(KEAppCommandLine, NamesThatAreNotUtf8KeepTheirBytes) {
    const std::string names[] = {std::string("/tmp/caf\xE9 \xFF\xFE.lattix"), std::string("caf\xC3.kelvo"),
                                 std::string("/tmp/caf\xC3\xA9/\xED\xA0\x80\xF4\x90\x80\x80.lattix"),
                                 std::string("/tmp/\xF0\x9F\x98\x80 ok.lattix")};
    for (const std::string& name : names) {
        const QString argument = KEFileNameString(name);
        EXPECT_EQ(KEFileNameBytes(argument), name);
        EXPECT_EQ(KEAppCommandLine::documentOrURL(argument), name);
        const auto parsed = KEAppCommandLine::parse({QStringLiteral("lattix-loft"), argument});
        ASSERT_TRUE(std::holds_alternative<KEAppCommandLine>(parsed));
        EXPECT_EQ(std::get<KEAppCommandLine>(parsed).filesAndURLs, std::vector<std::string>{name});
    }
    // Two names that differ only in their stray bytes stay two names.
    EXPECT_NE(KEFileNameString("a\xE9"), KEFileNameString("a\xE8"));
    EXPECT_EQ(KEAppCommandLine::documentOrURL(QStringLiteral("file:///tmp/caf%E9%20%FF.lattix")),
              std::string("/tmp/caf\xE9 \xFF.lattix"));
}

// What a drop's URL and a file dialog's choice hold of a name that is not UTF-8 leads to the file itself: the
// URL's escapes are its bytes, and a dialog's name, whose stray bytes its list made U+FFFD, is found in its
// folder when one entry there reads so.
TEST(KEFileName, DropsAndDialogsLeadToTheFileOfANameThatIsNotUtf8) {
    const std::string name("/tmp/caf\xE9 \xFF%.lattix");
    EXPECT_EQ(KEFileNameOfURL(KEURLOfFileName(name)), name);
    EXPECT_EQ(KEFileNameOfURL(QUrl(QStringLiteral("file:///tmp/caf%E9%20%FF%25.lattix"))), name);

    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::filesystem::path folder = std::filesystem::path(temporary.path().toStdString()) / "caf\xE9";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "One \xFF.lattix";
    std::ofstream(file) << "x";
    std::ofstream(folder / "One \xFE\xFE.lattix") << "y"; // reads the same but for its length
    const QString shown = QFile::decodeName(QByteArray::fromStdString(file.string()));
    ASSERT_TRUE(shown.contains(QChar(0xFFFD)));
    EXPECT_EQ(KEFileNameChosen(shown), file.string());
    // A new file's name typed into a folder whose name lost its bytes.
    const QString typed = QFile::decodeName(QByteArray::fromStdString(folder.string())) + "/New.lattix";
    EXPECT_EQ(KEFileNameChosen(typed), (folder / "New.lattix").string());
    EXPECT_EQ(KEFileNameChosen(QStringLiteral("/tmp/plain.lattix")), "/tmp/plain.lattix");
}

} // namespace

namespace {

QStringList words(const std::vector<const char*>& list) {
    QStringList result{QStringLiteral("/usr/bin/lattix-loft")};
    for (const char* word : list) {
        result.push_back(QString::fromUtf8(word));
    }
    return result;
}

TEST(KEAppCommandLine, HelpAndUsageErrorsEndTheProgramWithTheirText) {
    struct Case {
        std::vector<const char*> arguments;
        int status;
        bool toStandardOutput;
        const char* text;
    };
    const Case cases[] = {
        {{"--help"}, 0, true, "Usage: lattix-loft [options] [FILE|URL...]"},
        {{"-h"}, 0, true, "--screenshot <PATH>"},
        {{"--help", "a.lattix"}, 0, true, "--verbose"},
        {{"--no-such-option"}, 2, false, "lattix-loft: Unknown option 'no-such-option'."},
        {{"--screenshot"}, 2, false, "Missing value after '--screenshot'."},
        {{"a.lattix", "-x"}, 2, false, "Try \"lattix-loft --help\""},
    };
    for (const Case& c : cases) {
        const auto parsed = KEAppCommandLine::parse(words(c.arguments));
        const auto* exit = std::get_if<KEAppCommandLine::Exit>(&parsed);
        ASSERT_NE(exit, nullptr) << c.arguments.front();
        EXPECT_EQ(exit->status, c.status) << c.arguments.front();
        EXPECT_EQ(exit->toStandardOutput, c.toStandardOutput) << c.arguments.front();
        EXPECT_NE(exit->text.find(c.text), std::string::npos) << exit->text;
    }
    // The toolkit's own options stay out of the help.
    const auto help = KEAppCommandLine::parse(words({"--help"}));
    EXPECT_EQ(std::get<KEAppCommandLine::Exit>(help).text.find("platform"), std::string::npos);
}

TEST(KEAppCommandLine, OptionsDocumentsAndTheToolkitsOwnOptions) {
    const auto parsed = KEAppCommandLine::parse(words({"-platform", "offscreen", "--screenshot", "out.png", "--verbose",
                                                       "-reverse", "--display=:3", "a.lattix",
                                                       "file:///tmp/B%20c.kelvo", "--new-instance"}));
    ASSERT_TRUE(std::holds_alternative<KEAppCommandLine>(parsed));
    const KEAppCommandLine& line = std::get<KEAppCommandLine>(parsed);
    EXPECT_EQ(line.screenshot, QStringLiteral("out.png"));
    EXPECT_TRUE(line.verbose);
    EXPECT_TRUE(line.newInstance);
    EXPECT_FALSE(line.openTime);
    EXPECT_TRUE(line.scripted());
    EXPECT_EQ(line.filesAndURLs, (std::vector<std::string>{"a.lattix", "/tmp/B c.kelvo"}));

    const auto plain = KEAppCommandLine::parse(words({}));
    ASSERT_TRUE(std::holds_alternative<KEAppCommandLine>(plain));
    EXPECT_FALSE(std::get<KEAppCommandLine>(plain).verbose);
    EXPECT_FALSE(std::get<KEAppCommandLine>(plain).scripted());
    EXPECT_TRUE(std::get<KEAppCommandLine>(plain).filesAndURLs.empty());
}

// Whether the windowing platform the toolkit would take has its display: the program refuses to start only
// when none of the platforms it may try can, and says so in one line.
TEST(KEAppCommandLine, AStartWithoutADisplayIsToldWhenThePlatformNeedsOne) {
    const std::filesystem::path runtime = std::filesystem::temp_directory_path() / "lattix-no-wayland-socket";
    struct Case {
        std::vector<const char*> arguments;
        std::map<std::string, std::string> environment;
        bool refused;
    };
    const Case cases[] = {
        {{}, {}, true},
        {{"a.lattix"}, {{"XDG_RUNTIME_DIR", runtime.string()}}, true},
        {{}, {{"DISPLAY", ":0"}}, false},
        {{"-display", ":3"}, {}, false},
        {{}, {{"WAYLAND_DISPLAY", "wayland-1"}}, true},  // X11 is the platform outside a Wayland session
        {{}, {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_SESSION_TYPE", "wayland"}}, false},
        {{}, {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}}, false},
        {{}, {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, true},
        {{}, {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, false},
        {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},
        {{"-platform", "offscreen"}, {{"QT_QPA_PLATFORM", "xcb"}}, false},
        {{"-platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
    };
    for (const Case& c : cases) {
        const auto parsed = KEAppCommandLine::parse(words(c.arguments));
        ASSERT_TRUE(std::holds_alternative<KEAppCommandLine>(parsed));
        const std::optional<std::string> missing =
            std::get<KEAppCommandLine>(parsed).missingDisplay([&c](const char* name) {
                const auto found = c.environment.find(name);
                return found != c.environment.end() ? found->second : std::string();
            });
        const std::string context = (c.environment.empty() ? std::string("no environment")
                                                           : c.environment.begin()->first + "=" +
                                                                 c.environment.begin()->second) +
                                    " with " + std::to_string(c.arguments.size()) + " arguments";
        EXPECT_EQ(missing.has_value(), c.refused) << context;
        if (missing) {
            EXPECT_EQ(missing->rfind("lattix-loft: no display is available", 0), 0u) << *missing;
            EXPECT_EQ(std::count(missing->begin(), missing->end(), '\n'), 1) << *missing;
        }
    }
}

} // namespace
