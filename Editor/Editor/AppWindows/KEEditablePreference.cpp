#include "AppWindows/KEEditablePreference.h"

#include "Preferences/preferences.h"

#include <QCollator>
#include <QCoreApplication>

#include <algorithm>
#include <charconv>

using kelvo::preferences::KEPreferences;

namespace {

std::string tr(const char* text) {
    return QCoreApplication::translate("KEEditablePreference", text).toStdString();
}

// One checkbox row of a boolean key: its value read now, its setter writing the key.
KEEditablePreferenceRef row(const char* name, std::optional<std::string> about, bool (*getter)(),
                            void (*setter)(bool)) {
    return KEEditablePreference::newWithNameAboutValue(
        tr(name), std::move(about), QVariant(getter()), KEPreferenceDisplayStyleCheckbox,
        [setter](const QVariant& value) { setter(value.toBool()); });
}

// "%g" of the number, whatever the process locale.
std::string formatG(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace

KEEditablePreference::KEEditablePreference(std::string name, std::optional<std::string> about, QVariant value,
                                           std::uint64_t displayStyle, SetPreferenceBlock setPreferenceBlock)
    : name_(std::move(name)),
      about_(std::move(about)),
      value_(std::move(value)),
      displayStyle_(displayStyle),
      setPreferenceBlock_(std::move(setPreferenceBlock)) {}

KEEditablePreferenceRef KEEditablePreference::newWithNameAboutValue(std::string name,
                                                                    std::optional<std::string> about,
                                                                    QVariant value, std::uint64_t displayStyle,
                                                                    SetPreferenceBlock setPreferenceBlock) {
    return std::make_shared<const KEEditablePreference>(std::move(name), std::move(about), std::move(value),
                                                        displayStyle, std::move(setPreferenceBlock));
}

KEEditablePreference::Table KEEditablePreference::generalPreferences() {
    std::string scaleText = tr("Last origin scale was %gx");
    if (const auto at = scaleText.find("%g"); at != std::string::npos) {
        scaleText.replace(at, 2, formatG(KEPreferences::originDocumentScaleForPastingImages()));
    }
    return {
        {tr("Editing"),
         {row("Allow expanding builtin patches and layers.", std::nullopt,
              &KEPreferences::allowExpandingBuiltinPatches, &KEPreferences::setAllowExpandingBuiltinPatches)}},
        {tr("Pasting"),
         {row("Paste using PDF data when available.", tr("Prefer PDF image data over other image data formats."),
              &KEPreferences::pasteAsPDFDataWhenAvailable, &KEPreferences::setPasteAsPDFDataWhenAvailable),
          row("Remember PDF scale setting.", scaleText, &KEPreferences::rememberOriginDocumentScaleForPastingImages,
              &KEPreferences::setRememberOriginDocumentScaleForPastingImages),
          row("Prefer layers over images when pasting from Sketch.",
              tr("When copying from Sketch, signara layer information may be available to paste instead of an "
                 "image."),
              &KEPreferences::pastePreferSignaraOverImage, &KEPreferences::setPastePreferSignaraOverImage)}},
        {tr("Layers"),
         {row("Show large layer previews in sidebar.", std::nullopt, &KEPreferences::useLargeLayerPreviews,
              &KEPreferences::setUseLargeLayerPreviews)}},
        // The two opt-ins of what the program reports about itself; both are off until the user turns them
        // on, and nothing leaves without a destination in the service configuration file.
        {tr("Privacy"),
         {row("Send anonymous usage statistics.",
              tr("Which commands are used, with an anonymous identifier, to the configured analytics service."),
              &KEPreferences::sendUsageAnalytics, &KEPreferences::setSendUsageAnalytics),
          row("Send crash reports.",
              tr("After a crash, its report is sent to the configured crash report service at the next launch."),
              &KEPreferences::sendCrashReports, &KEPreferences::setSendCrashReports)}},
        {tr("Appearance"),
         {row("Use translucent window background.", std::nullopt, &KEPreferences::useTranslucentBackground,
              &KEPreferences::setUseTranslucentBackground),
          row("Enable Presentation Mode.", std::nullopt, &KEPreferences::presentationMode,
              &KEPreferences::setPresentationMode),
          // This explanation is used as written, untranslated.
          row("Remember Window Setup.",
              std::string("Remembers the size of the viewer, layer list and the selected hands in the viewer"),
              &KEPreferences::rememberAdditionalWindowSettings, &KEPreferences::setRememberAdditionalWindowSettings)}},
    };
}

KEEditablePreference::Table KEEditablePreference::graphPreferences() {
    return {{tr("Appearance"),
             {row("Highlight Feedback Connections",
                  // Used as written, untranslated.
                  std::string("Shows connections that create feedback loops in red."),
                  &KEPreferences::highlightBackwardsConnections, &KEPreferences::setHighlightBackwardsConnections)}}};
}

KEEditablePreference::Table KEEditablePreference::viewerPreferences() {
    return {{tr("Floating"),
             {row("Automatically Minimize Viewer",
                  tr("When interacting with the graph the viewer will shrink down to be out of the way."),
                  &KEPreferences::shouldAutoMinimizeFloatingViewer,
                  &KEPreferences::setShouldAutoMinimizeFloatingViewer)}}};
}

KEEditablePreference::Table KEEditablePreference::experimentalPreferences() {
    return {};
}

KEPreferenceCategories KEEditablePreference::editablePreferenceCategoriesByIdentifier() {
    return {
        {KEPreferenceCategoryGeneral, KEPreferenceCategory::newWithPreferencesBySection(generalPreferences())},
        {KEPreferenceCategoryGraph, KEPreferenceCategory::newWithPreferencesBySection(graphPreferences())},
        {KEPreferenceCategoryViewer, KEPreferenceCategory::newWithPreferencesBySection(viewerPreferences())},
        {KEPreferenceCategoryExperiments,
         KEPreferenceCategory::newWithPreferencesBySection(experimentalPreferences())},
    };
}

KEPreferenceCategory::KEPreferenceCategory(KEEditablePreference::Table preferencesBySection)
    : preferencesBySection_(std::move(preferencesBySection)) {
    for (const auto& [section, rows] : preferencesBySection_) {
        orderedSections_.push_back(section);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(orderedSections_.begin(), orderedSections_.end(),
                     [&collator](const std::string& a, const std::string& b) {
                         return collator.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
                     });
}

std::shared_ptr<const KEPreferenceCategory>
KEPreferenceCategory::newWithPreferencesBySection(KEEditablePreference::Table preferencesBySection) {
    return std::make_shared<const KEPreferenceCategory>(std::move(preferencesBySection));
}

const std::vector<KEEditablePreferenceRef>* KEPreferenceCategory::preferencesForSection(
    const std::string& section) const {
    const auto found = preferencesBySection_.find(section);
    return found == preferencesBySection_.end() ? nullptr : &found->second;
}
