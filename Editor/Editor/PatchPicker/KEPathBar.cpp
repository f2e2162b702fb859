#include "PatchPicker/KEPathBar.h"

#include "SharedViews/KEImageUtilities.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

#include <utility>

namespace {

QToolButton* flatButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* chevron(QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("›"), parent);
    label->setFixedWidth(8);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

KEPathBar::KEPathBar(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), root_(flatButton(QStringLiteral("⌂"), this)),
      entriesBox_(new QWidget(this)), searchIcon_(flatButton(QString(), this)),
      expanded_(new QWidget(this)), field_(new QLineEdit(expanded_)), result_(new QLabel(field_)),
      previous_(flatButton(QStringLiteral("‹"), expanded_)), next_(flatButton(QStringLiteral("›"), expanded_)),
      done_(flatButton(tr("Done"), expanded_)) {
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    root_->setObjectName(QStringLiteral("root"));
    root_->setFixedWidth(30);
    connect(root_, &QToolButton::clicked, this, [this] {
        if (!items_.empty()) {
            const KEPathBarItem item = items_.front();
            tell([&](KEPathBarDelegate& delegate) { delegate.pathBarDidSelectItem(item); });
        }
    });
    layout_->addWidget(root_);
    auto* entriesLayout = new QHBoxLayout(entriesBox_);
    entriesLayout->setContentsMargins(0, 0, 0, 0);
    entriesLayout->setSpacing(0);
    layout_->addWidget(entriesBox_);
    layout_->addStretch(1);

    searchIcon_->setObjectName(QStringLiteral("search-icon"));
    searchIcon_->setIcon(QIcon(QPixmap::fromImage(KEMagnifierImage(palette().color(QPalette::ButtonText), 1.0))));
    searchIcon_->setIconSize(QSize(20, 20));
    connect(searchIcon_, &QToolButton::clicked, this,
            [this] { tell([](KEPathBarDelegate& delegate) { delegate.pathBarDidBeginSearching(); }); });
    layout_->addWidget(searchIcon_);

    expanded_->setFixedWidth(kSearchFieldWidth);
    auto* expandedLayout = new QHBoxLayout(expanded_);
    expandedLayout->setContentsMargins(0, 0, 0, 0);
    expandedLayout->setSpacing(0);
    field_->setObjectName(QStringLiteral("search-field"));
    field_->setPlaceholderText(tr("Search for patches..."));
    field_->setFixedHeight(20);
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textEdited, this, &KEPathBar::queryEdited);
    // The count sits at the field's right edge, behind the typed text.
    auto* fieldLayout = new QHBoxLayout(field_);
    fieldLayout->setContentsMargins(0, 0, 6, 0);
    fieldLayout->addStretch(1);
    result_->setObjectName(QStringLiteral("result-count"));
    result_->setAttribute(Qt::WA_TransparentForMouseEvents);
    result_->setStyleSheet(QStringLiteral("color: #8c8c8c;"));
    fieldLayout->addWidget(result_);
    expandedLayout->addWidget(field_, 1);
    expandedLayout->addSpacing(2);
    previous_->setObjectName(QStringLiteral("previous"));
    next_->setObjectName(QStringLiteral("next"));
    done_->setObjectName(QStringLiteral("done"));
    connect(previous_, &QToolButton::clicked, this,
            [this] { tell([](KEPathBarDelegate& delegate) { delegate.pathBarSelectPreviousSearchResult(); }); });
    connect(next_, &QToolButton::clicked, this,
            [this] { tell([](KEPathBarDelegate& delegate) { delegate.pathBarSelectNextSearchResult(); }); });
    connect(done_, &QToolButton::clicked, this,
            [this] { tell([](KEPathBarDelegate& delegate) { delegate.pathBarDidEndSearching(); }); });
    expandedLayout->addWidget(previous_);
    expandedLayout->addWidget(next_);
    expandedLayout->addSpacing(4);
    expandedLayout->addWidget(done_);
    expandedLayout->addSpacing(8);
    layout_->addWidget(expanded_);
    layout_->addSpacing(10);

    updateWithItems({}, {}, 0, 0, false);
}

void KEPathBar::updateWithItems(std::vector<KEPathBarItem> items, const std::string& searchQuery,
                       std::uint64_t searchResultCount, std::uint64_t searchResultIndex, bool searching) {
    if (!built_ || items != items_) {
        built_ = true;
        items_ = std::move(items);
        rebuildEntries();
    }
    searching_ = searching;
    const bool expand = searching || !searchQuery.empty();
    searchIcon_->setVisible(!expand);
    expanded_->setVisible(expand);
    if (field_->text().toStdString() != searchQuery) {
        field_->setText(QString::fromStdString(searchQuery));
    }
    const std::optional<QString> text = resultText(searchResultCount, searchResultIndex);
    result_->setText(text.value_or(QString()));
    result_->setVisible(text.has_value());
    if (searching && !field_->hasFocus()) {
        field_->setFocus(Qt::OtherFocusReason);
    }
}

bool KEPathBar::isSearchExpanded() const {
    return !expanded_->isHidden();
}

std::optional<QString> KEPathBar::resultText(std::uint64_t count, std::uint64_t position) {
    if (count == 0) {
        return std::nullopt;
    }
    return tr("%1 of %2").arg(QString::number(position), QString::number(count));
}

std::string KEPathBar::trimmedQuery(std::string_view query) {
    std::size_t begin = 0;
    std::size_t end = query.size();
    while (begin < end && isBlank(query[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(query[end - 1])) {
        --end;
    }
    return std::string(query.substr(begin, end - begin));
}

void KEPathBar::rebuildEntries() {
    entries_.clear();
    while (QLayoutItem* item = entriesBox_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // At the root the root button is opaque and idle; inside a group it is dimmed and leads back.
    const bool inGroup = items_.size() > 1;
    root_->setEnabled(inGroup);
    root_->setStyleSheet(inGroup ? QStringLiteral("color: rgba(0, 0, 0, 204);") : QString());
    if (!inGroup) {
        return;
    }
    const std::uint64_t current = items_.back().identifier;
    for (std::size_t index = 1; index < items_.size(); ++index) {
        entriesBox_->layout()->addWidget(chevron(entriesBox_));
        const KEPathBarItem item = items_[index];
        QToolButton* entry = flatButton(QString::fromStdString(item.title), entriesBox_);
        entry->setContentsMargins(6, 0, 6, 0);
        entry->setEnabled(item.identifier != current);
        connect(entry, &QToolButton::clicked, this,
                [this, item] { tell([&](KEPathBarDelegate& delegate) { delegate.pathBarDidSelectItem(item); }); });
        entriesBox_->layout()->addWidget(entry);
        entries_.push_back(entry);
    }
}

void KEPathBar::queryEdited(const QString& text) {
    const std::string trimmed = trimmedQuery(text.toStdString());
    if (trimmed.empty()) {
        tell([](KEPathBarDelegate& delegate) { delegate.pathBarDidClearSearchQuery(); });
    } else {
        tell([&](KEPathBarDelegate& delegate) { delegate.pathBarDidSearchForQuery(trimmed); });
    }
}

bool KEPathBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::MouseButtonPress && !searching_) {
            tell([](KEPathBarDelegate& delegate) { delegate.pathBarDidBeginSearching(); });
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (key->modifiers() & Qt::ShiftModifier) {
                    tell([](KEPathBarDelegate& delegate) { delegate.pathBarSelectPreviousSearchResult(); });
                } else {
                    tell([](KEPathBarDelegate& delegate) { delegate.pathBarSelectNextSearchResult(); });
                }
                return false; // the field's own Return handling still runs
            }
            if (key->key() == Qt::Key_Escape) {
                tell([](KEPathBarDelegate& delegate) { delegate.pathBarDidEndSearching(); });
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
