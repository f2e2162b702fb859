#include "AppWindows/KEPreferencesWindowController.h"

#include "AppWindows/KEAppWindowSupport.h"
#include "AppWindows/KEAppWindowImages.h"
#include "AppWindows/KENSToolbarComponent.h"
#include "AppWindows/KESystemsListComponent.h"
#include "SharedViews/KEFonts.h"

#include "Quiltwork/qt_values.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using kelvo::quiltwork::kQWFontWeightBold;
using kelvo::quiltwork::kQWSystemFontSize;
using kelvo::quiltwork::QWFont;
using kelvo::quiltwork::QWQtFont;

namespace {

// The system font at the size of small controls.
constexpr double kQWSmallSystemFontSize = 11.0;

// A label that answers a click, as the title of the check box beside it.
class KEClickableLabel final : public QLabel {
  public:
    KEClickableLabel(const QString& text, std::function<void()> clicked) : QLabel(text), clicked_(std::move(clicked)) {}

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            clicked_();
        }
        QLabel::mouseReleaseEvent(event);
    }

  private:
    std::function<void()> clicked_;
};

} // namespace

KEPreferencesValueComponent* KEPreferencesValueComponent::newWithPreference(
    const KEEditablePreferenceRef& preference) {
    if (!preference || preference->displayStyle() != KEPreferenceDisplayStyleCheckbox) {
        return nullptr;
    }
    return new KEPreferencesValueComponent(preference);
}

KEPreferencesValueComponent::KEPreferencesValueComponent(KEEditablePreferenceRef preference)
    : preference_(std::move(preference)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The title wraps in a label beside the box, since a check box's own text cannot and the pane's width is
    // fixed; a click on the title toggles the box as a click on its own text would.
    const QString name = QString::fromStdString(preference_->name());
    auto* checkbox = new QCheckBox();
    checkbox->setAccessibleName(name);
    checkbox->setChecked(preference_->value().toBool());
    connect(checkbox, &QCheckBox::toggled, this, &KEPreferencesValueComponent::preferenceCheckboxToggled);
    auto* title = new KEClickableLabel(name, [checkbox] { checkbox->toggle(); });
    title->setObjectName(QStringLiteral("preferenceTitle"));
    title->setFont(QWQtFont(QWFont::systemFont(kQWSystemFontSize)));
    title->setWordWrap(true);
    auto* line = new QHBoxLayout();
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(checkbox, 0, Qt::AlignTop);
    line->addWidget(title, 1);
    layout->addLayout(line);
    if (preference_->about() && !preference_->about()->empty()) {
        auto* about = new QLabel(QString::fromStdString(*preference_->about()));
        about->setFont(QWQtFont(QWFont::systemFont(kQWSmallSystemFontSize)));
        about->setWordWrap(true);
        about->setContentsMargins(18, 0, 0, 0);
        layout->addWidget(about);
    }
}

void KEPreferencesValueComponent::preferenceCheckboxToggled(bool checked) {
    if (preference_->setPreferenceBlock()) {
        preference_->setPreferenceBlock()(QVariant(checked));
    }
}

KEPreferencesWindowHostView::KEPreferencesWindowHostView(KESharedPatchLibrary& library, QWidget* parent)
    : QWidget(parent), library_(library) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

KEPreferencesWindowHostView::~KEPreferencesWindowHostView() = default;

void KEPreferencesWindowHostView::setPreferences(KEPreferenceCategories preferences) {
    preferences_ = std::move(preferences);
    buildToolbar();
    setNeedsComponentUpdate();
}

void KEPreferencesWindowHostView::buildToolbar() {
    struct Row {
        const char* identifier;
        const char* title;
        const char* image;
    };
    static constexpr Row rows[] = {
        {KEPreferenceCategoryGeneral, QT_TRANSLATE_NOOP("KEPreferencesWindow", "General"), "Preferences-General"},
        {KEPreferenceCategoryGraph, QT_TRANSLATE_NOOP("KEPreferencesWindow", "Patches"), "Preferences-Graph"},
        {KEPreferenceCategoryViewer, QT_TRANSLATE_NOOP("KEPreferencesWindow", "Viewer"), "Preferences-Viewer"},
        {KEPreferenceCategorySystems, QT_TRANSLATE_NOOP("KEPreferencesWindow", "Systems"), "Preferences-Systems"},
        {KEPreferenceCategoryExperiments, QT_TRANSLATE_NOOP("KEPreferencesWindow", "Experiments"),
         "Preferences-Tests"},
    };
    std::vector<KENSToolbarItem> items;
    for (const Row& row : rows) {
        KENSToolbarItem item;
        item.identifier = row.identifier;
        item.title = QCoreApplication::translate("KEPreferencesWindow", row.title).toStdString();
        item.image = QIcon(KEAppWindowImages::imageNamed(QString::fromLatin1(row.image), 32));
        item.selectable = true;
        const std::string identifier = row.identifier;
        // An item is offered only when its pane has content now.
        const bool hasPane = identifier == KEPreferenceCategorySystems || categoryHasSections(identifier);
        if (hasPane) {
            item.component = [this, identifier]() -> QWidget* {
                if (identifier == KEPreferenceCategorySystems) {
                    return new KESystemsListComponent(library_);
                }
                if (identifier == KEPreferenceCategoryExperiments) {
                    return experimentsSettingsPane();
                }
                return settingsPaneForCategory(identifier);
            };
        }
        items.push_back(std::move(item));
    }
    toolbar_ = KENSToolbarComponent::newWithItems(std::move(items));
    toolbar_->setOnStateChanged([this] { setNeedsComponentUpdate(); });
    if (window_) {
        toolbar_->didMount(window_);
    }
}

void KEPreferencesWindowHostView::mountInWindow(QMainWindow* window) {
    window_ = window;
    if (toolbar_) {
        toolbar_->didMount(window);
    }
    fitWindowToPane();
}

bool KEPreferencesWindowHostView::categoryHasSections(const std::string& identifier) const {
    const auto found = preferences_.find(identifier);
    return found != preferences_.end() && found->second && found->second->hasSections();
}

QWidget* KEPreferencesWindowHostView::settingsPaneForCategory(const std::string& identifier) const {
    if (!categoryHasSections(identifier)) {
        return nullptr;
    }
    const auto found = preferences_.find(identifier);
    auto* pane = new QWidget();
    auto* inset = new QVBoxLayout(pane);
    inset->setContentsMargins(20, 20, 20, 20);
    inset->addWidget(preferencesStackForCategory(*found->second));
    return pane;
}

QWidget* KEPreferencesWindowHostView::preferencesStackForCategory(const KEPreferenceCategory& category) const {
    // One row per section: its label, right aligned in a column at least 100 wide, then its rows.
    auto* stack = new QWidget();
    auto* sections = new QGridLayout(stack);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setHorizontalSpacing(10);
    sections->setVerticalSpacing(10);
    sections->setColumnMinimumWidth(0, 100);
    sections->setColumnStretch(1, 1);
    int row = 0;
    for (const std::string& title : category.orderedSections()) {
        auto* label = new QLabel(QCoreApplication::translate("KEPreferencesWindow", "%1:")
                                     .arg(QString::fromStdString(title)));
        label->setObjectName(QStringLiteral("sectionLabel"));
        label->setFont(QWQtFont(QWFont::systemFont(kQWSystemFontSize, kQWFontWeightBold)));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFixedHeight(26);
        sections->addWidget(label, row, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout();
        column->setSpacing(0);
        column->setContentsMargins(0, 4, 0, 0);
        if (const auto* rows = category.preferencesForSection(title)) {
            for (const KEEditablePreferenceRef& preference : *rows) {
                if (QWidget* component = KEPreferencesValueComponent::newWithPreference(preference)) {
                    column->addWidget(component);
                }
            }
        }
        sections->addLayout(column, row, 1, Qt::AlignTop);
        ++row;
    }
    sections->setRowStretch(row, 1);
    return stack;
}

QWidget* KEPreferencesWindowHostView::experimentsSettingsPane() const {
    if (!categoryHasSections(KEPreferenceCategoryExperiments)) {
        return nullptr;
    }
    const auto found = preferences_.find(KEPreferenceCategoryExperiments);
    auto* pane = new QWidget();
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    auto* notice = new QLabel(QCoreApplication::translate(
        "KEPreferencesWindow",
        "The following preferences are features we are prototyping/experimenting with and would love feedback. "
        "These features may never be fully integrated into Lattix Loft and will possibly be removed in future "
        "updates."));
    notice->setObjectName(QStringLiteral("experimentsNotice"));
    notice->setWordWrap(true);
    notice->setFont(QWQtFont(KEFonts::oveSmallSystemControlFont()));
    layout->addWidget(notice);
    layout->addSpacing(20);
    layout->addWidget(preferencesStackForCategory(*found->second));
    return pane;
}

void KEPreferencesWindowHostView::setNeedsComponentUpdate() {
    if (pane_ != nullptr) {
        layout()->removeWidget(pane_);
        pane_->deleteLater();
        pane_ = nullptr;
    }
    if (toolbar_) {
        const KENSToolbarItem& item = toolbar_->shownItem();
        if (item.component) {
            pane_ = item.component();
        }
    }
    if (pane_ != nullptr) {
        pane_->setObjectName(QString::fromStdString(toolbar_->shownItem().identifier) + QStringLiteral("Pane"));
        layout()->addWidget(pane_);
    }
    fitWindowToPane();
}

void KEPreferencesWindowHostView::fitWindowToPane() {
    // Every pane is laid out 480 wide, between 100 and 500 high.
    int height = kMinimumPaneHeight;
    if (pane_ != nullptr) {
        pane_->setFixedWidth(kPaneWidth);
        height = pane_->layout() != nullptr && pane_->layout()->hasHeightForWidth()
                     ? pane_->layout()->totalHeightForWidth(kPaneWidth)
                     : pane_->sizeHint().height();
        height = std::max(height, pane_->minimumHeight());
    }
    const QSize size(kPaneWidth, std::clamp(height, kMinimumPaneHeight, kMaximumPaneHeight));
    if (pane_ != nullptr) {
        pane_->setFixedHeight(size.height());
    }
    setFixedSize(size);
    if (!window_ || size == targetSize_) {
        return;
    }
    window_->layout()->activate();
    const QSize windowSize = window_->sizeHint();
    if (resizeAnimation_ != nullptr) {
        resizeAnimation_->stop();
    }
    if (targetSize_.isEmpty()) {
        window_->setFixedSize(windowSize);
    } else {
        // A resize keeps the window's top-left corner, so its top edge stays where it is while it grows or
        // shrinks towards the new pane's height.
        if (resizeAnimation_ == nullptr) {
            resizeAnimation_ = new QVariantAnimation(this);
            resizeAnimation_->setDuration(200);
            resizeAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
            connect(resizeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                if (window_) {
                    window_->setFixedSize(value.toSize());
                }
            });
        }
        resizeAnimation_->setStartValue(window_->size());
        resizeAnimation_->setEndValue(windowSize);
        resizeAnimation_->start();
    }
    targetSize_ = size;
}

std::unique_ptr<KEPreferencesWindowController> KEPreferencesWindowController::newWithEditablePreferences(
    KEPreferenceCategories editablePreferences, KESharedPatchLibrary& library) {
    return std::make_unique<KEPreferencesWindowController>(std::move(editablePreferences), library);
}

KEPreferencesWindowController::KEPreferencesWindowController(KEPreferenceCategories editablePreferences,
                                                             KESharedPatchLibrary& library)
    : editablePreferences_(std::move(editablePreferences)), library_(library) {}

KEPreferencesWindowController::~KEPreferencesWindowController() {
    delete window_;
}

QMainWindow* KEPreferencesWindowController::window() {
    if (!window_) {
        loadWindow();
    }
    return window_;
}

void KEPreferencesWindowController::loadWindow() {
    auto* window = new QMainWindow(nullptr, KEAppWindowFlags);
    window->setObjectName(QStringLiteral("preferencesWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setMouseTracking(true);
    // Every checkbox has written its preference already: closing loses nothing.
    KEInstallWindowCloseKeys(window, true);
    // Centred in the main screen's visible frame.
    const QRect visible = QGuiApplication::primaryScreen() != nullptr
                              ? QGuiApplication::primaryScreen()->availableGeometry()
                              : QRect();
    window->setGeometry(QRect(visible.topLeft() + QPoint(visible.width() / 2 - 375, visible.height() / 2 - 275),
                              QSize(750, 550)));
    hostView_ = new KEPreferencesWindowHostView(library_);
    window->setCentralWidget(hostView_);
    window_ = window;
    hostView_->setPreferences(editablePreferences_);
    hostView_->mountInWindow(window);
}

void KEPreferencesWindowController::showWindow() {
    KEShowWindowInFront(window());
}
