#include "PatchPicker/KEPatchPickerPopoverController.h"

#include "PatchPicker/KEPatchDescriptionView.h"

#include "PatchLibrary/KEPatchLibrary.h"

#include "Preferences/size_multiplier.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr const char* kBackground = "#f6f6f6";
constexpr const char* kTextColor = "#262626";
constexpr const char* kShortcutColor = "#8c8c8c";
constexpr const char* kHighlightedTextColor = "#ffffff";
constexpr const char* kHighlight = "#0288f6";

int scaled(double points) {
    return static_cast<int>(std::lround(points * kelvo::preferences::KESizeMultiplier()));
}

QFrame* divider(QFrame::Shape shape, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setStyleSheet(QStringLiteral("color: #d9d9d9;"));
    return line;
}

// One row: the patch's name with its hotkey after it.
QWidget* rowWidget(const KEPatchLibraryInfo& info) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(scaled(18), 0, scaled(8), 0);
    layout->setSpacing(scaled(4));
    auto* name = new QLabel(QString::fromStdString(info.name()), row);
    name->setObjectName(QStringLiteral("name"));
    layout->addWidget(name, 1);
    auto* shortcut = new QLabel(QString::fromStdString(info.shortcutString().value_or(std::string())), row);
    shortcut->setObjectName(QStringLiteral("shortcut"));
    layout->addWidget(shortcut);
    return row;
}

void styleRow(QWidget* row, bool selected) {
    if (!row) {
        return;
    }
    const auto colour = [](const char* value) { return QStringLiteral("color: %1;").arg(QLatin1String(value)); };
    if (auto* name = row->findChild<QLabel*>(QStringLiteral("name"))) {
        name->setStyleSheet(colour(selected ? kHighlightedTextColor : kTextColor));
    }
    if (auto* shortcut = row->findChild<QLabel*>(QStringLiteral("shortcut"))) {
        shortcut->setStyleSheet(colour(selected ? kHighlightedTextColor : kShortcutColor));
    }
}

} // namespace

KEPatchPickerPopoverController::KEPatchPickerPopoverController(QWidget* parent)
    : QWidget(parent), searchField_(new QLineEdit(this)), list_(new QListWidget(this)),
      description_(new KEPatchDescriptionView(this)) {
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("KEPatchPickerPopoverController, QListWidget { background: %1; }")
                      .arg(QLatin1String(kBackground)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    searchField_->setObjectName(QStringLiteral("search"));
    searchField_->setPlaceholderText(tr("Search Library"));
    searchField_->setFrame(false);
    searchField_->setFixedHeight(42);
    searchField_->setTextMargins(10, 0, 10, 0);
    searchField_->setClearButtonEnabled(false);
    searchField_->installEventFilter(this);
    connect(searchField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { searchFieldChangedText(text.toStdString()); });
    layout->addWidget(searchField_);
    layout->addWidget(divider(QFrame::HLine, this));

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    list_->setObjectName(QStringLiteral("results"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: %1; }").arg(QLatin1String(kHighlight)));
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!rebuilding_) {
            selectRow(row);
        }
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { didPickSelectedPatch(); });
    body->addWidget(list_, 40);
    body->addWidget(divider(QFrame::VLine, this));
    description_->setObjectName(QStringLiteral("description"));
    body->addWidget(description_, 60);
    layout->addLayout(body, 1);

    setFixedSize(sizeHint());
}

KEPatchPickerPopoverController::~KEPatchPickerPopoverController() = default;

QSize KEPatchPickerPopoverController::sizeHint() const {
    return {scaled(kWidth), scaled(kHeight)};
}

void KEPatchPickerPopoverController::updateWithPatchLibrary(const KEPatchLibrary* library,
                                                            const std::string& searchText,
                                                            const KEPortModelRef& port,
                                                            const std::string& platform) {
    if (hasInputs_ && library == library_ && searchText == searchText_ && port == port_ &&
        platform == platform_) {
        return;
    }
    hasInputs_ = true;
    if (library != library_) {
        library_ = library;
        libraryUpdated_.reset();
        if (library_) {
            libraryUpdated_ = kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
                KEPatchLibraryUpdatedNotification, library_, nullptr, [this](const auto&) { updateSearchResults(); });
        }
    }
    searchText_ = searchText;
    port_ = port;
    platform_ = platform;
    if (searchField_->text().toStdString() != searchText_) {
        searchField_->setText(QString::fromStdString(searchText_));
    }
    updateSearchResults();
}

void KEPatchPickerPopoverController::searchFieldChangedText(const std::string& text) {
    searchText_ = text;
    updateSearchResults();
}

bool KEPatchPickerPopoverController::searchFieldCommand(KEPatchPickerCommand command) {
    const std::uint64_t before = model_.selectedPatchIdentifier();
    const KEPatchPickerCommandResult result = model_.handleCommand(command);
    if (model_.selectedPatchIdentifier() != before) {
        selectionDidChange();
    }
    switch (result.outcome) {
    case KEPatchPickerOutcome::pick:
        didPickSelectedPatch();
        break;
    case KEPatchPickerOutcome::cancel:
        if (auto* delegate = delegate_.get()) {
            delegate->patchPickerPopoverControllerCancelled(*this);
        }
        break;
    case KEPatchPickerOutcome::none:
        break;
    }
    return result.handled;
}

void KEPatchPickerPopoverController::didPickSelectedPatch() {
    if (model_.selectedPatchIdentifier() == 0 || !library_) {
        return;
    }
    if (auto* delegate = delegate_.get()) {
        delegate->patchPickerPopoverControllerDidPickPatch(*this,
                                                           library_->patchForIdentifier(model_.selectedPatchIdentifier()));
    }
}

void KEPatchPickerPopoverController::selectRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= model_.patches().size()) {
        return;
    }
    if (model_.setSelectedPatchIdentifier(model_.patches()[static_cast<std::size_t>(row)]->identifier())) {
        selectionDidChange();
    }
}

bool KEPatchPickerPopoverController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        KEPatchPickerCommand command = KEPatchPickerCommand::other;
        switch (key->key()) {
        case Qt::Key_Down:
            command = KEPatchPickerCommand::moveDown;
            break;
        case Qt::Key_Up:
            command = KEPatchPickerCommand::moveUp;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            command = KEPatchPickerCommand::insertNewline;
            break;
        case Qt::Key_Escape:
            command = KEPatchPickerCommand::cancelOperation;
            break;
        default:
            break;
        }
        if (command != KEPatchPickerCommand::other) {
            return searchFieldCommand(command);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KEPatchPickerPopoverController::updateSearchResults() {
    std::vector<KEPatchLibraryInfoRef> results;
    if (library_) {
        results = port_ ? library_->patchInfosForSearch(searchText_, KEPatchType::Patch, port_->type(),
                                                        port_->hint(), platform_)
                        : library_->patchInfosForSearch(searchText_, KEPatchType::Patch, platform_);
    }
    const bool changed = model_.setPatches(std::move(results));
    rebuildList();
    if (changed) {
        selectionDidChange();
    }
}

void KEPatchPickerPopoverController::selectionDidChange() {
    showSelection();
    if (auto* delegate = delegate_.get(); delegate && library_) {
        delegate->patchPickerPopoverControllerChangedSelectedPatch(
            *this, library_->patchForIdentifier(model_.selectedPatchIdentifier()));
    }
}

void KEPatchPickerPopoverController::rebuildList() {
    rebuilding_ = true;
    list_->clear();
    for (const KEPatchLibraryInfoRef& info : model_.patches()) {
        auto* item = new QListWidgetItem(list_);
        item->setSizeHint(QSize(0, scaled(20)));
        list_->setItemWidget(item, rowWidget(*info));
    }
    rebuilding_ = false;
    showSelection();
}

void KEPatchPickerPopoverController::showSelection() {
    rebuilding_ = true;
    const std::optional<std::size_t> selected = model_.findSelectedIndex();
    for (int row = 0; row < list_->count(); ++row) {
        styleRow(list_->itemWidget(list_->item(row)), selected == static_cast<std::size_t>(row));
    }
    if (selected) {
        list_->setCurrentRow(static_cast<int>(*selected));
        list_->scrollToItem(list_->item(static_cast<int>(*selected)));
    }
    description_->setInfo(model_.selectedPatchInfo());
    rebuilding_ = false;
}
