// KEEditablePreference and KEPreferenceCategory: the model behind the preferences window. Fixed tables,
// written into the program, of boolean preferences shown as checkboxes; rows are grouped by section title
// into categories keyed by identifier. Every call builds the tables afresh from the preferences store, so a
// row's value is what the store held when it was built; a row's setter writes the store at once and leaves
// the row's value as it was.

#pragma once

#include <QVariant>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* KEPreferenceCategoryGeneral = "general";
inline constexpr const char* KEPreferenceCategoryGraph = "graph";
inline constexpr const char* KEPreferenceCategoryViewer = "viewer";
// Not a category: the identifier of the Systems pane of the preferences window.
inline constexpr const char* KEPreferenceCategorySystems = "systems";
inline constexpr const char* KEPreferenceCategoryExperiments = "experiments";

enum KEPreferenceDisplayStyle : std::uint64_t {
    KEPreferenceDisplayStyleCheckbox = 1,
};

class KEEditablePreference;
using KEEditablePreferenceRef = std::shared_ptr<const KEEditablePreference>;

class KEEditablePreference final {
  public:
    using SetPreferenceBlock = std::function<void(const QVariant& value)>;

    static KEEditablePreferenceRef newWithNameAboutValue(std::string name, std::optional<std::string> about,
                                                         QVariant value, std::uint64_t displayStyle,
                                                         SetPreferenceBlock setPreferenceBlock);

    const std::string& name() const { return name_; }
    // Absent or empty: no explanation.
    const std::optional<std::string>& about() const { return about_; }
    const QVariant& value() const { return value_; }
    std::uint64_t displayStyle() const { return displayStyle_; }
    const SetPreferenceBlock& setPreferenceBlock() const { return setPreferenceBlock_; }

    // Section title to the section's rows in table order.
    using Table = std::map<std::string, std::vector<KEEditablePreferenceRef>>;
    static Table generalPreferences();
    static Table graphPreferences();
    static Table viewerPreferences();
    static Table experimentalPreferences();

    // "general", "graph", "viewer" and "experiments" (no "systems").
    static std::map<std::string, std::shared_ptr<const class KEPreferenceCategory>>
    editablePreferenceCategoriesByIdentifier();

    KEEditablePreference(std::string name, std::optional<std::string> about, QVariant value,
                         std::uint64_t displayStyle, SetPreferenceBlock setPreferenceBlock);

  private:
    std::string name_;
    std::optional<std::string> about_;
    QVariant value_;
    std::uint64_t displayStyle_;
    SetPreferenceBlock setPreferenceBlock_;
};

class KEPreferenceCategory final {
  public:
    static std::shared_ptr<const KEPreferenceCategory>
    newWithPreferencesBySection(KEEditablePreference::Table preferencesBySection);

    // Ascending, case-insensitive by the user's collation, fixed at creation.
    const std::vector<std::string>& orderedSections() const { return orderedSections_; }
    // The section's rows in table order; none for a title the category lacks.
    const std::vector<KEEditablePreferenceRef>* preferencesForSection(const std::string& section) const;
    bool hasSections() const { return !orderedSections_.empty(); }

    explicit KEPreferenceCategory(KEEditablePreference::Table preferencesBySection);

  private:
    KEEditablePreference::Table preferencesBySection_;
    std::vector<std::string> orderedSections_;
};

using KEPreferenceCategoryRef = std::shared_ptr<const KEPreferenceCategory>;
using KEPreferenceCategories = std::map<std::string, KEPreferenceCategoryRef>;
