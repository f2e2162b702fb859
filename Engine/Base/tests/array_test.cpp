#include "Base/array.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

// An empty list holds no allocation, yet each one made is still a list of its own: only its copies share it.
struct EmptyCase {
    const char* name;
    std::function<Array<std::string>()> make;
};

class EmptyArray : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyArray, IsEmptyAndAListOfItsOwn) {
    const Array<std::string> list = GetParam().make();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(list.begin() == list.end());
    EXPECT_TRUE(list.elements().empty());
    std::size_t visited = 0;
    for (const std::string& element : list) {
        (void)element;
        ++visited;
    }
    EXPECT_EQ(visited, 0u);

    const Array<std::string> copy = list;
    EXPECT_TRUE(copy.sharesListWith(list));
    EXPECT_TRUE(list.sharesListWith(copy));
    for (const EmptyCase& other : {EmptyCase{"default", [] { return Array<std::string>(); }},
                                   EmptyCase{"vector", [] { return Array<std::string>(std::vector<std::string>()); }}}) {
        EXPECT_FALSE(list.sharesListWith(other.make())) << other.name;
    }
    EXPECT_FALSE(list.sharesListWith(Array<std::string>{"a"}));
    EXPECT_FALSE(list.sharesListWith(GetParam().make()));
}

INSTANTIATE_TEST_SUITE_P(
    Array, EmptyArray,
    ::testing::Values(EmptyCase{"default", [] { return Array<std::string>(); }},
                      EmptyCase{"vector", [] { return Array<std::string>(std::vector<std::string>()); }},
                      EmptyCase{"elements", [] { return Array<std::string>(std::initializer_list<std::string>{}); }}),
    [](const ::testing::TestParamInfo<EmptyCase>& info) { return std::string(info.param.name); });

TEST(Array, AListWithElementsIsSharedByItsCopiesOnly) {
    const Array<std::string> list{"a", "bb", "ccc"};
    EXPECT_FALSE(list.empty());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1], "bb");
    EXPECT_EQ(list.elements(), (std::vector<std::string>{"a", "bb", "ccc"}));
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), list.elements());

    const Array<std::string> copy = list;
    EXPECT_TRUE(copy.sharesListWith(list));
    EXPECT_EQ(&copy[0], &list[0]);
    EXPECT_FALSE(list.sharesListWith(Array<std::string>{"a", "bb", "ccc"}));
    EXPECT_FALSE(list.sharesListWith(Array<std::string>()));
}

TEST(Array, AssigningReplacesTheListAndItsIdentity) {
    const Array<std::string> full{"x"};
    const Array<std::string> empty;
    Array<std::string> list;
    list = full;
    EXPECT_TRUE(list.sharesListWith(full));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], "x");
    list = empty;
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.sharesListWith(empty));
    EXPECT_FALSE(list.sharesListWith(full));
}

} // namespace
} // namespace kelvo::engine
