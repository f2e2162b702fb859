#include "EditorCommands/KEPasteDocumentOriginScaleDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString localized(const char* text) {
    return QCoreApplication::translate("KEPasteDocumentOriginScaleDialog", text);
}

// %g as C prints it, whatever the locale.
QString formatG(double value) {
    return QString::number(value, 'g', 6);
}

} // namespace

KEPasteDocumentOriginScaleDialogHostView::KEPasteDocumentOriginScaleDialogHostView(QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 12);
    outer->setSpacing(0);

    auto* title = new QLabel(localized("Scale pasted images"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    outer->addWidget(title);
    outer->addSpacing(5);
    question_ = new QLabel(this);
    question_->setWordWrap(true);
    outer->addWidget(question_);
    outer->addStretch(1);

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(12);
    remember_ = new QCheckBox(localized("Remember my preference"), this);
    remember_->setFixedSize(200, 16);
    connect(remember_, &QCheckBox::toggled, this, [this] { rememberPreferencesToggled(); });
    // The check box stands 20 points above the bottom edge, the buttons 12.
    auto* boxColumn = new QVBoxLayout();
    boxColumn->setContentsMargins(0, 0, 0, 8);
    boxColumn->addWidget(remember_);
    bottom->addLayout(boxColumn);
    bottom->addStretch(1);
    buttonRow_ = new QHBoxLayout();
    buttonRow_->setSpacing(12);
    bottom->addLayout(buttonRow_);
    outer->addLayout(bottom);
    rebuild();
}

void KEPasteDocumentOriginScaleDialogHostView::setSuggestedOriginScales(std::vector<double> scales) {
    suggestedOriginScales_ = std::move(scales);
    rebuild();
}

void KEPasteDocumentOriginScaleDialogHostView::setDeviceScreenScale(double scale) {
    if (scale != deviceScreenScale_) {
        deviceScreenScale_ = scale;
        rebuild();
    }
}

void KEPasteDocumentOriginScaleDialogHostView::setDeviceScreenSize(QSizeF size) {
    if (size != deviceScreenSize_) {
        deviceScreenSize_ = size;
        rebuild();
    }
}

QString KEPasteDocumentOriginScaleDialogHostView::questionText() const {
    const double width = deviceScreenSize_.width();
    const double height = deviceScreenSize_.height();
    return localized("Is the document you're pasting from a 1x document (%1x%2) or a %3x document (%4x%5)?")
        .arg(formatG(width), formatG(height), formatG(deviceScreenScale_),
             formatG(width * deviceScreenScale_), formatG(height * deviceScreenScale_));
}

void KEPasteDocumentOriginScaleDialogHostView::rebuild() {
    question_->setText(questionText());
    for (KEDialogButtonComponent* button : buttons_) {
        delete button;
    }
    buttons_.clear();
    for (const double scale : suggestedOriginScales_) {
        const auto single = static_cast<float>(scale);
        auto* button = new KEDialogButtonComponent(localized("Use %1x").arg(formatG(single)),
                                                   scale == deviceScreenScale_, QVariant(scale), this);
        button->setFixedHeight(32);
        buttonRow_->addWidget(button);
        buttons_.push_back(button);
    }
}

void KEPasteDocumentOriginScaleDialogHostView::dialogButtonWasClicked(KEDialogButtonComponent& button) {
    selectedOriginScale_ = static_cast<double>(button.value().toFloat());
    if (responder_) {
        responder_->originScaleDialogHostViewDidSelectScale(*this);
    }
}

void KEPasteDocumentOriginScaleDialogHostView::rememberPreferencesToggled() {
    rememberPreference_ = remember_->isChecked();
}

KEPasteDocumentOriginScaleDialogController::KEPasteDocumentOriginScaleDialogController(QSizeF screenSize,
                                                                                       double screenScale,
                                                                                       QWidget* parent)
    : QDialog(parent, Qt::Sheet), hostView_(new KEPasteDocumentOriginScaleDialogHostView(this)) {
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(hostView_);
    hostView_->setDeviceScreenSize(screenSize);
    hostView_->setDeviceScreenScale(screenScale);
    hostView_->setSuggestedOriginScales({1.0, screenScale});
    hostView_->setResponder(this);
    resize(kWidth, kHeight);
}

void KEPasteDocumentOriginScaleDialogController::originScaleDialogHostViewDidSelectScale(
    KEPasteDocumentOriginScaleDialogHostView&) {
    accept();
}

void KEPasteDocumentOriginScaleDialogController::done(int result) {
    QDialog::done(result);
    // Once: the answer goes as the sheet goes away.
    if (auto scaleSelected = std::exchange(scaleSelected_, nullptr)) {
        scaleSelected(hostView_->selectedOriginScale(), hostView_->rememberPreference());
    }
}
