#include "SystemModels/KESystemMakerComponentModel.h"
#include "SystemModels/KESystemMakerModel.h"
#include "SystemModels/KESystemModel.h"
#include "SystemModels/KESystemRow.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

namespace fs = std::filesystem;

KESystemMakerComponentModelRef component(std::uint64_t identifier, bool exported,
                                         const fs::path& document = "/work/Buttons.lattix",
                                         const std::string& name = "Button") {
    return KESystemMakerComponentModel::modelWithIdentifier(identifier, name, document, exported);
}

TEST(KESystemMakerComponentModel, IdentifiersRoundTripDigitForDigit) {
    const std::uint64_t identifiers[] = {0, 1, (std::uint64_t{1} << 63) - 1, std::uint64_t{1} << 63,
                                         std::numeric_limits<std::uint64_t>::max()};
    for (const std::uint64_t identifier : identifiers) {
        SCOPED_TRACE(identifier);
        const KESystemMakerComponentModelRef model = component(identifier, true);
        const std::string text = model->dictionaryRepresentation().dump();
        EXPECT_NE(text.find("\"identifier\":" + std::to_string(identifier)), std::string::npos) << text;
        const KESystemMakerComponentModelRef back =
            KESystemMakerComponentModel::modelWithRepresentation(nlohmann::json::parse(text));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->identifier(), identifier);
        EXPECT_TRUE(back->isEqualToComponentModel(model.get()));
    }
    // Written by hand, as another writer might.
    const auto largest = KESystemMakerComponentModel::modelWithRepresentation(nlohmann::json::parse(
        R"({"identifier": 18446744073709551615, "export": true, "documentURL": "file:///a.lattix", "name": "A"})"));
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->identifier(), std::numeric_limits<std::uint64_t>::max());
}

TEST(KESystemMakerComponentModel, TheEntryHasExactlyFourKeys) {
    const nlohmann::json entry =
        component(42, false, "/work/my folder/Büttons#1.lattix", "My Button")->dictionaryRepresentation();
    EXPECT_EQ(entry, nlohmann::json::parse(R"({"identifier": 42, "export": false,
        "documentURL": "file:///work/my%20folder/B%C3%BCttons%231.lattix", "name": "My Button"})"));
}

TEST(KESystemMakerComponentModel, ReadsEntries) {
    struct Case {
        const char* name;
        const char* json;
        bool valid;
        std::uint64_t identifier;
        bool exported;
        const char* documentURL;
        const char* componentName;
    };
    const Case cases[] = {
        {"complete", R"({"identifier": 7, "export": true, "documentURL": "file:///a/b.lattix", "name": "N"})",
         true, 7, true, "/a/b.lattix", "N"},
        {"no export flag", R"({"identifier": 7, "documentURL": "file:///a/b.lattix", "name": "N"})", true, 7,
         false, "/a/b.lattix", "N"},
        {"no name or URL", R"({"identifier": 7, "export": true})", true, 7, true, "", ""},
        {"localhost URL", R"({"identifier": 7, "documentURL": "file://localhost/a%20b.kelvo"})", true, 7,
         false, "/a b.kelvo", ""},
        {"plain path", R"({"identifier": 7, "documentURL": "/a b.kelvo"})", true, 7, false, "/a b.kelvo", ""},
        {"another host", R"({"identifier": 7, "documentURL": "file://server/a.kelvo"})", true, 7, false, "",
         ""},
        {"another scheme", R"({"identifier": 7, "documentURL": "https://x.org/a.kelvo"})", true, 7, false, "",
         ""},
        {"relative", R"({"identifier": 7, "documentURL": "a.kelvo"})", true, 7, false, "", ""},
        {"NUL byte", R"({"identifier": 7, "documentURL": "file:///a%00b"})", true, 7, false, "", ""},
        {"bad escape", R"({"identifier": 7, "documentURL": "file:///a%zz"})", true, 7, false, "", ""},
        {"short escape", R"({"identifier": 7, "documentURL": "file:///a%2"})", true, 7, false, "", ""},
        {"not an object", R"([7])", false, 0, false, "", ""},
        {"no identifier", R"({"export": true})", false, 0, false, "", ""},
        {"negative identifier", R"({"identifier": -1})", false, 0, false, "", ""},
        {"fractional identifier", R"({"identifier": 1.5})", false, 0, false, "", ""},
        {"identifier beyond 64 bits", R"({"identifier": 18446744073709551616})", false, 0, false, "", ""},
        {"identifier as text", R"({"identifier": "7"})", false, 0, false, "", ""},
        {"export not a bool", R"({"identifier": 7, "export": 1})", false, 0, false, "", ""},
        {"name not a string", R"({"identifier": 7, "name": 3})", false, 0, false, "", ""},
        {"URL not a string", R"({"identifier": 7, "documentURL": {}})", false, 0, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KESystemMakerComponentModelRef model =
            KESystemMakerComponentModel::modelWithRepresentation(nlohmann::json::parse(c.json));
        ASSERT_EQ(model != nullptr, c.valid);
        if (!model) {
            continue;
        }
        EXPECT_EQ(model->identifier(), c.identifier);
        EXPECT_EQ(model->shouldBeExported(), c.exported);
        EXPECT_EQ(model->documentURL(), fs::path(c.documentURL));
        EXPECT_EQ(model->name(), c.componentName);
    }
}

TEST(KESystemMakerComponentModel, FileURLsOfAwkwardNamesReadBack) {
    const fs::path paths[] = {"/plain/a.lattix",      "/with space/a b.lattix",
                              "/percent%20/x%.kelvo", "/hash#and?query/a.kelvo",
                              "/ünïcödé/文書.lattix", "/semi;colon/+plus&amp.kelvo"};
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        const std::string url = KESystemMakerComponentModel::fileURLStringForPath(path);
        EXPECT_TRUE(url.starts_with("file:///")) << url;
        EXPECT_EQ(url.find(' '), std::string::npos);
        EXPECT_EQ(KESystemMakerComponentModel::pathForFileURLString(url), path);
    }
}

TEST(KESystemMakerComponentModel, EqualityLooksAtEveryField) {
    const KESystemMakerComponentModelRef base = component(1, true, "/a.lattix", "A");
    EXPECT_TRUE(base->isEqualToComponentModel(base.get()));
    EXPECT_TRUE(base->isEqualToComponentModel(component(1, true, "/a.lattix", "A").get()));
    EXPECT_FALSE(base->isEqualToComponentModel(nullptr));
    EXPECT_FALSE(base->isEqualToComponentModel(component(2, true, "/a.lattix", "A").get()));
    EXPECT_FALSE(base->isEqualToComponentModel(component(1, false, "/a.lattix", "A").get()));
    EXPECT_FALSE(base->isEqualToComponentModel(component(1, true, "/b.lattix", "A").get()));
    EXPECT_FALSE(base->isEqualToComponentModel(component(1, true, "/a.lattix", "B").get()));
}

TEST(KESystemMakerModel, CountsExportedComponentsAndCopiesWithChanges) {
    const KESystemMakerModelRef empty = KESystemMakerModel::make();
    ASSERT_NE(empty->info(), nullptr);
    EXPECT_TRUE(empty->info()->isEqualToSystemInfo(KESystemInfoModel::make().get()));
    EXPECT_TRUE(empty->makerDocumentURLs().empty());
    EXPECT_TRUE(empty->components().empty());
    EXPECT_EQ(empty->exportedComponentCount(), 0u);

    const KESystemMakerComponentList three = {component(1, true), component(2, false), component(3, true)};
    const KESystemMakerModelRef withComponents = empty->modelWithComponents(three);
    EXPECT_EQ(withComponents->exportedComponentCount(), 2u);
    EXPECT_EQ(withComponents->info(), empty->info());

    const KESystemMakerModelRef withDocuments =
        withComponents->modelWithMakerDocumentURLs({"/a.kelvo", "/b.kelvo"});
    EXPECT_EQ(withDocuments->makerDocumentURLs().size(), 2u);
    EXPECT_EQ(withDocuments->components(), three);

    const KESystemInfoModelRef named = KESystemInfoModel::make()->modelWithName("Buttons");
    const KESystemMakerModelRef withInfo = withDocuments->modelWithInfo(named);
    EXPECT_EQ(withInfo->info(), named);
    EXPECT_EQ(withInfo->makerDocumentURLs(), withDocuments->makerDocumentURLs());
    EXPECT_EQ(withInfo->components(), three);
}

TEST(KESystemMakerModel, Equality) {
    const KESystemInfoModelRef info = KESystemInfoModel::make()->modelWithName("Buttons");
    const KESystemMakerModelRef base =
        KESystemMakerModel::newWithSystemInfo(info, {"/a.kelvo"}, {component(1, true), component(2, false)});
    struct Case {
        const char* name;
        KESystemMakerModelRef other;
        bool equal;
    };
    const Case cases[] = {
        {"itself", base, true},
        {"equal parts",
         KESystemMakerModel::newWithSystemInfo(KESystemInfoModel::make()->modelWithName("Buttons"),
                                               {"/a.kelvo"}, {component(1, true), component(2, false)}),
         true},
        {"other information", base->modelWithInfo(info->modelWithName("Other")), false},
        {"missing information", base->modelWithInfo(nullptr), false},
        {"other documents", base->modelWithMakerDocumentURLs({}), false},
        {"other flag", base->modelWithComponents({component(1, true), component(2, true)}), false},
        {"other order", base->modelWithComponents({component(2, false), component(1, true)}), false},
        {"fewer components", base->modelWithComponents({component(1, true)}), false},
        {"none", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base->isEqualToSystemMaker(c.other.get()), c.equal);
    }
    const KESystemMakerModelRef noInfo = base->modelWithInfo(nullptr);
    EXPECT_TRUE(noInfo->isEqualToSystemMaker(base->modelWithInfo(nullptr).get()));
    EXPECT_FALSE(noInfo->isEqualToSystemMaker(base.get()));
}

TEST(KESystemModel, Equality) {
    const KESystemInfoModelRef info = KESystemInfoModel::make()->modelWithName("Buttons");
    const KESystemModelRef base = KESystemModel::newWithBaseURL("/s/Buttons.lattix-system", info);
    EXPECT_TRUE(base->isEqualToSystemModel(base.get()));
    EXPECT_TRUE(base->isEqualToSystemModel(
        KESystemModel::newWithBaseURL("/s/Buttons.lattix-system",
                                      KESystemInfoModel::make()->modelWithName("Buttons"))
            .get()));
    EXPECT_FALSE(
        base->isEqualToSystemModel(KESystemModel::newWithBaseURL("/s/Other.lattix-system", info).get()));
    EXPECT_FALSE(
        base->isEqualToSystemModel(KESystemModel::newWithBaseURL("/s/Buttons.lattix-system", nullptr).get()));
    EXPECT_FALSE(base->isEqualToSystemModel(nullptr));
    const KESystemModelRef bare = KESystemModel::newWithBaseURL("/s/Buttons.lattix-system", nullptr);
    EXPECT_TRUE(
        bare->isEqualToSystemModel(KESystemModel::newWithBaseURL("/s/Buttons.lattix-system", nullptr).get()));
    EXPECT_FALSE(bare->isEqualToSystemModel(base.get()));
}

TEST(KESystemRow, DocumentAndComponentRows) {
    const KESystemRowRef document = KESystemRow::newDocumentWithURL("/a/Buttons.lattix");
    EXPECT_EQ(document->type(), KESystemRowType::Document);
    EXPECT_FALSE(document->expanded());
    EXPECT_EQ(document->identifier(), 0u);
    EXPECT_FALSE(document->isValid());

    const KESystemRowRef expanded = document->modelWithExpanded(true);
    EXPECT_NE(expanded, document);
    EXPECT_EQ(expanded->type(), KESystemRowType::Document);
    EXPECT_EQ(expanded->URL(), document->URL());
    EXPECT_TRUE(expanded->expanded());
    EXPECT_TRUE(
        expanded->isEqualToSystemRow(KESystemRow::newDocumentWithURL("/a/Buttons.lattix", true).get()));

    const KESystemRowRef row = KESystemRow::newComponentWithName(
        "Button", "com.buttons.Button", "iOS", std::numeric_limits<std::uint64_t>::max(), true, true);
    EXPECT_EQ(row->type(), KESystemRowType::Component);
    EXPECT_FALSE(row->expanded());
    EXPECT_TRUE(row->URL().empty());
    EXPECT_EQ(row->modelWithExpanded(true), row);
    EXPECT_EQ(row->modelWithExpanded(false), row);
}

TEST(KESystemRow, EqualityLooksAtEveryField) {
    const auto make = [](std::string name, std::string prototype, std::optional<std::string> platform,
                         std::uint64_t identifier, bool valid, bool exported) {
        return KESystemRow::newComponentWithName(std::move(name), std::move(prototype), std::move(platform),
                                                 identifier, valid, exported);
    };
    const KESystemRowRef base = make("B", "com.b.B", "iOS", 5, true, true);
    struct Case {
        const char* name;
        KESystemRowRef other;
        bool equal;
    };
    const Case cases[] = {
        {"same fields", make("B", "com.b.B", "iOS", 5, true, true), true},
        {"name", make("C", "com.b.B", "iOS", 5, true, true), false},
        {"prototype", make("B", "com.b.C", "iOS", 5, true, true), false},
        {"platform", make("B", "com.b.B", "Android", 5, true, true), false},
        {"missing platform", make("B", "com.b.B", std::nullopt, 5, true, true), false},
        {"identifier", make("B", "com.b.B", "iOS", 6, true, true), false},
        {"validity", make("B", "com.b.B", "iOS", 5, false, true), false},
        {"export flag", make("B", "com.b.B", "iOS", 5, true, false), false},
        {"a document row", KESystemRow::newDocumentWithURL(""), false},
        {"none", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base->isEqualToSystemRow(c.other.get()), c.equal);
    }
    EXPECT_TRUE(make("B", "p", std::nullopt, 1, false, false)
                    ->isEqualToSystemRow(make("B", "p", std::nullopt, 1, false, false).get()));
    EXPECT_FALSE(KESystemRow::newDocumentWithURL("/a", true)
                     ->isEqualToSystemRow(KESystemRow::newDocumentWithURL("/a", false).get()));
    EXPECT_FALSE(KESystemRow::newDocumentWithURL("/a")->isEqualToSystemRow(
        KESystemRow::newDocumentWithURL("/b").get()));
}

} // namespace
