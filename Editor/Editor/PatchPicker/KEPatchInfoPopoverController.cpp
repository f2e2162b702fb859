#include "PatchPicker/KEPatchInfoPopoverController.h"

#include "PatchPicker/KEPatchDescriptionView.h"

#include "Model/KEPatchEditorData.h"

#include "Analytics/Usagelog.h"
#include "Base/unstructured.h"
#include "Preferences/preferences.h"
#include "Preferences/size_multiplier.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using kelvo::engine::Unstructured;

namespace {

constexpr double kMediaShortSide = 300.0;
const QSizeF kReadOnlySize(350, 200);
const QSizeF kEditableSize(530, 380);

std::string trimmed(const QString& text) {
    return text.trimmed().toStdString();
}

bool allowsExpandingBuiltins() {
    return kelvo::preferences::KEPreferences::allowExpandingBuiltinPatches();
}

} // namespace

KEPatchInfoPopoverController::KEPatchInfoPopoverController(KEPatchModelRef patch, bool editable,
                                                           std::string systemMakerIdentifier,
                                                           KEPatchLibraryInfoRef libraryInfo,
                                                           std::shared_ptr<KEResourceManager> resourceManager,
                                                           KEValueFormatterRef valueFormatter, QWidget* parent)
    : QWidget(parent), patch_(std::move(patch)), editable_(editable),
      systemMakerIdentifier_(std::move(systemMakerIdentifier)), libraryInfo_(std::move(libraryInfo)),
      events_([](const std::string& name, const std::map<std::string, std::string>& properties) {
          nlohmann::json info = nlohmann::json::object();
          for (const auto& [key, value] : properties) {
              info[key] = value;
          }
          Usagelog::sharedAnalytics().trackEventWithName(name, info);
      }) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (editable_) {
        tabs_ = new QTabWidget(this);
        tabs_->addTab(makePatchSetup(), tr("Patch Setup"));
        ports_ = new KEPortConfigurationPage(patch_, this, std::move(resourceManager), std::move(valueFormatter), tabs_);
        tabs_->addTab(ports_, tr("Port Setup"));
        tabs_->addTab(makeDocumentation(), tr("Documentation"));
        tabs_->setCurrentIndex(selectedTab_);
        connect(tabs_->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
            if (index >= 0) {
                selectTab(index);
            }
        });
        layout->addWidget(tabs_);
        refreshFields();
    } else if (libraryInfo_) {
        auto* description = new KEPatchDescriptionView(this);
        description->setInfo(libraryInfo_);
        layout->addWidget(description);
    } else {
        auto* none = new QLabel(tr("This patch doesn't currently have documentation"), this);
        none->setObjectName(QStringLiteral("no-documentation"));
        none->setAlignment(Qt::AlignCenter);
        none->setEnabled(false);
        layout->addWidget(none);
    }
    setFixedSize(sizeHint());
}

KEPatchInfoPopoverController::~KEPatchInfoPopoverController() = default;

void KEPatchInfoPopoverController::setMediaCoordinator(KEExternalMediaCoordinator* coordinator) {
    if (ports_) {
        ports_->setMediaCoordinator(coordinator);
    }
}

QSize KEPatchInfoPopoverController::sizeHint() const {
    const QSizeF points = popoverSize(editable_, false, std::nullopt);
    const double scale = kelvo::preferences::KESizeMultiplier();
    return {static_cast<int>(std::lround(points.width() * scale)), static_cast<int>(std::lround(points.height() * scale))};
}

QWidget* KEPatchInfoPopoverController::makePatchSetup() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->setContentsMargins(20, 20, 20, 20);
    form->setHorizontalSpacing(8);
    name_ = new QLineEdit(page);
    name_->setObjectName(QStringLiteral("patch-name"));
    name_->installEventFilter(this);
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        report(patch_->modelByChangingName(text.toStdString()));
    });
    form->addRow(tr("Name"), name_);

    const bool expanding = allowsExpandingBuiltins();
    if (expanding || (!systemMakerIdentifier_.empty() && !patch_->prototype().empty())) {
        auto* row = new QWidget(page);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(2);
        const std::string prefix = expanding ? std::string() : systemIdentifierPrefixWithDelimiter(systemMakerIdentifier_);
        if (!prefix.empty()) {
            auto* fixed = new QLabel(QString::fromStdString(prefix), row);
            fixed->setObjectName(QStringLiteral("prototype-prefix"));
            fixed->setEnabled(false);
            rowLayout->addWidget(fixed);
        }
        identifier_ = new QLineEdit(row);
        identifier_->setObjectName(QStringLiteral("patch-prototype"));
        identifier_->installEventFilter(this);
        connect(identifier_, &QLineEdit::textEdited, this, [this, prefix](const QString& text) {
            report(patch_->modelByChangingPrototype(prefix + text.toStdString()));
        });
        rowLayout->addWidget(identifier_, 1);
        form->addRow(tr("Identifier"), row);
    }

    platform_ = new QComboBox(page);
    platform_->setObjectName(QStringLiteral("patch-platform"));
    platform_->setEditable(true);
    platform_->setMaxVisibleItems(10);
    platform_->addItems({QStringLiteral("Android"), QStringLiteral("iOS"), QStringLiteral("Desktop")});
    connect(platform_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        const std::string platform = trimmed(text);
        if (refreshing_ || platform.empty() || platform == libraryInfoValue(*patch_, "platform")) {
            return;
        }
        report(patchWithLibraryInfoValue(*patch_, "platform", platform));
    });
    form->addRow(tr("Platform"), platform_);
    return page;
}

QWidget* KEPatchInfoPopoverController::makeDocumentation() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    about_ = new QPlainTextEdit(page);
    about_->setObjectName(QStringLiteral("about"));
    about_->setPlaceholderText(tr("Enter documentation for your patch here."));
    about_->installEventFilter(this);
    connect(about_, &QPlainTextEdit::textChanged, this, [this] {
        if (refreshing_) {
            return;
        }
        const KEPatchModelRef changed = patchWithLibraryInfoValue(*patch_, "about", about_->toPlainText().toStdString());
        patch_ = changed;
        report(changed);
    });
    layout->addWidget(about_);
    return page;
}

void KEPatchInfoPopoverController::setPatchModel(KEPatchModelRef patch) {
    if (!patch || patch == patch_) {
        return;
    }
    patch_ = std::move(patch);
    if (ports_) {
        ports_->setPatchModel(patch_);
    }
    refreshFields();
}

void KEPatchInfoPopoverController::refreshFields() {
    if (!editable_) {
        return;
    }
    refreshing_ = true;
    const auto setIfChanged = [](QLineEdit* field, const std::string& text) {
        if (field && field->text().toStdString() != text) {
            field->setText(QString::fromStdString(text));
        }
    };
    setIfChanged(name_, patch_->name());
    if (identifier_) {
        setIfChanged(identifier_, allowsExpandingBuiltins()
                                      ? patch_->prototype()
                                      : prototypeWithoutSystemIdentifierPrefix(
                                            patch_->prototype(), systemIdentifierPrefixWithDelimiter(systemMakerIdentifier_)));
    }
    const std::string platform = libraryInfoValue(*patch_, "platform");
    // Setting the text moves the caret to its end: the field being typed into already shows it.
    const QString shownPlatform = platform.empty() ? tr("Any") : QString::fromStdString(platform);
    if (platform_->currentText().trimmed() != shownPlatform) {
        platform_->setCurrentText(shownPlatform);
    }
    const std::string about = libraryInfoValue(*patch_, "about");
    if (about_->toPlainText().toStdString() != about) {
        about_->setPlainText(QString::fromStdString(about));
    }
    refreshing_ = false;
}

void KEPatchInfoPopoverController::selectTab(int index) {
    std::map<std::string, std::string> info = patch_->analyticsInfo();
    info["fromTab"] = analyticsTabNameForIndex(selectedTab_);
    info["toTab"] = analyticsTabNameForIndex(index);
    if (events_) {
        events_(UsagelogEvent.patchInfoTabChanged, info);
    }
    selectedTab_ = index;
    if (tabs_ && tabs_->currentIndex() != index) {
        tabs_->setCurrentIndex(index);
    }
}

void KEPatchInfoPopoverController::patchConfigurationDidUpdatePatch(const KEPatchModelRef& patch) {
    report(patch);
}

void KEPatchInfoPopoverController::report(const KEPatchModelRef& patch) {
    if (auto* delegate = delegate_.get(); delegate && patch) {
        delegate->patchInfoPopoverDidUpdatePatch(patch);
    }
}

bool KEPatchInfoPopoverController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (watched == name_ || watched == identifier_ || watched == about_)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ======== Rules

QSizeF KEPatchInfoPopoverController::popoverSize(bool editable, bool showsMediaPreview,
                                                 std::optional<QSizeF> mediaPixelSize) {
    if (editable) {
        return kEditableSize;
    }
    return showsMediaPreview ? mediaPreviewSize(mediaPixelSize) : kReadOnlySize;
}

QSizeF KEPatchInfoPopoverController::mediaPreviewSize(std::optional<QSizeF> mediaPixelSize) {
    if (!mediaPixelSize || !(mediaPixelSize->width() > 0) || !(mediaPixelSize->height() > 0)) {
        return kReadOnlySize;
    }
    const double w = mediaPixelSize->width();
    const double h = mediaPixelSize->height();
    const double shortSide = std::min(kMediaShortSide, std::min(w, h));
    const double ratio = std::max(w, h) / std::min(w, h);
    return w > h ? QSizeF(ratio * shortSide, shortSide) : QSizeF(shortSide, ratio * shortSide);
}

bool KEPatchInfoPopoverController::showsMediaPreview(const KEPatchModel& patch) {
    return patch.prototype() == "builtin.image" || patch.prototype() == "builtin.video";
}

std::string KEPatchInfoPopoverController::analyticsTabNameForIndex(int index) {
    switch (index) {
    case patchSetup:
        return "Patch";
    case portSetup:
        return "Ports";
    case documentation:
        return "Docs";
    default:
        return {};
    }
}

std::string KEPatchInfoPopoverController::systemIdentifierPrefixWithDelimiter(const std::string& identifier) {
    if (identifier.empty() || identifier.back() == '.') {
        return identifier;
    }
    return identifier + ".";
}

std::string KEPatchInfoPopoverController::prototypeWithoutSystemIdentifierPrefix(const std::string& prototype,
                                                                                const std::string& prefix) {
    if (prefix.empty() || !prototype.starts_with(prefix)) {
        return prototype;
    }
    return prototype.substr(prefix.size());
}

KEPatchModelRef KEPatchInfoPopoverController::patchWithLibraryInfoValue(const KEPatchModel& patch,
                                                                       const std::string& key,
                                                                       const std::string& value) {
    Unstructured::Map info;
    KEPatchEditorDataRef editorData = patch.editorData();
    if (editorData && editorData->libraryInfo()) {
        info = editorData->libraryInfo()->asMap();
    }
    info[key] = Unstructured(value);
    if (!editorData) {
        editorData = KEPatchEditorData::editorDataWithPosition(KEPoint{});
    }
    return patch.modelByApplyingEditorData(
        editorData->modelWithLibraryInfo(std::make_shared<const Unstructured>(std::move(info))));
}

std::string KEPatchInfoPopoverController::libraryInfoValue(const KEPatchModel& patch, const std::string& key) {
    const KEPatchEditorDataRef& editorData = patch.editorData();
    if (!editorData || !editorData->libraryInfo()) {
        return {};
    }
    const Unstructured::Map* map = editorData->libraryInfo()->mapPtr();
    if (!map) {
        return {};
    }
    const auto found = map->find(key);
    return found != map->end() && found->second.stringPtr() ? *found->second.stringPtr() : std::string();
}
