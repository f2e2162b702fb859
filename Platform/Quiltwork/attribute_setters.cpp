// The setter table: how setter attributes ("setEnabled:", "setStringValue:"...) reach widgets. Setters
// whose meaning differs from a Qt property of the same name are listed; any other "setName:" sets the Qt
// property "name" when the widget declares one.

#include "Quiltwork/component_attributes.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/view_state.h"

#include "Outcome/KELog.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPalette>
#include <QPixmap>

#include <cctype>
#include <functional>
#include <set>
#include <unordered_map>
#include <utility>

namespace kelvo::quiltwork::detail {

namespace {

QVariant toVariant(const QWAttributeValue& value) {
    return std::visit(
        [](const auto& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>) {
                return QVariant(v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return QVariant(static_cast<qlonglong>(v));
            } else if constexpr (std::is_same_v<T, std::string>) {
                return QVariant(QString::fromStdString(v));
            } else if constexpr (std::is_same_v<T, QWColor>) {
                return QVariant(QWQtColor(v));
            } else if constexpr (std::is_same_v<T, QWFont>) {
                return QVariant(QWQtFont(v));
            } else if constexpr (std::is_same_v<T, QWImageRef>) {
                return QVariant(QWQImageOf(v));
            } else {
                return QVariant();
            }
        },
        value);
}

struct Setter {
    std::function<QVariant(QWidget*)> read;
    std::function<void(QWidget*, const QVariant&)> write;
};

Setter propertySetter(const char* property) {
    return {[property](QWidget* view) { return view->property(property); },
            [property](QWidget* view, const QVariant& value) { view->setProperty(property, value); }};
}

// A text already shown is not set again: setting it would move the caret to the end and drop the selection
// of a field being typed in.
Setter textSetter() {
    return {[](QWidget* view) { return view->property("text"); },
            [](QWidget* view, const QVariant& value) {
                if (auto* showing = qobject_cast<QWTextShowingView*>(view)) {
                    const QString text = value.toString();
                    if (showing->shownText() != text) {
                        showing->showText(text);
                    }
                    return;
                }
                // Line edits take live values every frame: directly, without the property look-ups.
                if (auto* edit = qobject_cast<QLineEdit*>(view)) {
                    const QString text = value.toString();
                    if (edit->text() != text) {
                        edit->setText(text);
                    }
                    return;
                }
                if (view->property("text") != value) {
                    view->setProperty("text", value);
                }
            }};
}

Setter paletteSetter(std::initializer_list<QPalette::ColorRole> roles) {
    const std::vector<QPalette::ColorRole> list(roles);
    return {[list](QWidget* view) { return QVariant(view->palette().color(list.front())); },
            [list](QWidget* view, const QVariant& value) {
                QPalette palette = view->palette();
                for (QPalette::ColorRole role : list) {
                    palette.setColor(role, value.value<QColor>());
                }
                view->setPalette(palette);
            }};
}

Setter invertedBool(const char* property) {
    return {[property](QWidget* view) { return QVariant(!view->property(property).toBool()); },
            [property](QWidget* view, const QVariant& value) { view->setProperty(property, !value.toBool()); }};
}

const std::unordered_map<std::string, Setter>& setterTable() {
    static const std::unordered_map<std::string, Setter> table = [] {
        std::unordered_map<std::string, Setter> setters;
        setters["setHidden:"] = {[](QWidget* view) { return QVariant(view->isHidden()); },
                                 [](QWidget* view, const QVariant& value) { view->setHidden(value.toBool()); }};
        setters["setStringValue:"] = textSetter();
        setters["setTitle:"] = propertySetter("text");
        setters["setPlaceholderString:"] = propertySetter("placeholderText");
        setters["setBordered:"] = invertedBool("flat");
        setters["setEditable:"] = invertedBool("readOnly");
        setters["setState:"] = {[](QWidget* view) { return QVariant(view->property("checked").toBool() ? 1 : 0); },
                                [](QWidget* view, const QVariant& value) {
                                    view->setProperty("checked", value.toLongLong() != 0);
                                }};
        setters["setTag:"] = {[](QWidget* view) { return view->property("tag"); },
                              [](QWidget* view, const QVariant& value) { view->setProperty("tag", value); }};
        setters["setTextColor:"] = paletteSetter({QPalette::WindowText, QPalette::Text, QPalette::ButtonText});
        setters["setForegroundColor:"] = setters["setTextColor:"];
        setters["setBackgroundColor:"] = {
            [](QWidget* view) {
                return view->autoFillBackground() ? QVariant(view->palette().color(view->backgroundRole()))
                                                  : QVariant();
            },
            [](QWidget* view, const QVariant& value) {
                if (!value.isValid()) {
                    view->setAutoFillBackground(false);
                    return;
                }
                QPalette palette = view->palette();
                palette.setColor(view->backgroundRole(), value.value<QColor>());
                view->setPalette(palette);
                view->setAutoFillBackground(true);
            }};
        setters["setAlphaValue:"] = {
            [](QWidget* view) {
                const auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
                return QVariant(effect != nullptr ? effect->opacity() : 1.0);
            },
            [](QWidget* view, const QVariant& value) {
                const double alpha = value.toDouble();
                if (alpha >= 1.0) {
                    view->setGraphicsEffect(nullptr);
                    return;
                }
                auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
                if (effect == nullptr) {
                    effect = new QGraphicsOpacityEffect(view);
                    view->setGraphicsEffect(effect);
                }
                effect->setOpacity(alpha > 0.0 ? alpha : 0.0);
            }};
        setters["setAlignment:"] = {[](QWidget* view) { return view->property("alignment"); },
                                    [](QWidget* view, const QVariant& value) {
                                        const QVariant alignment =
                                            value.typeId() == QMetaType::LongLong
                                                ? QVariant::fromValue(QWQtAlignment(
                                                      static_cast<QWTextAlignment>(value.toLongLong())))
                                                : value;
                                        view->setProperty("alignment", alignment);
                                    }};
        setters["setImage:"] = {[](QWidget* view) {
                                    if (auto* button = dynamic_cast<QAbstractButton*>(view)) {
                                        return QVariant(button->icon());
                                    }
                                    return view->property("pixmap");
                                },
                                [](QWidget* view, const QVariant& value) {
                                    const QPixmap pixmap = value.typeId() == QMetaType::QImage
                                                               ? QPixmap::fromImage(value.value<QImage>())
                                                               : value.value<QPixmap>();
                                    if (auto* button = dynamic_cast<QAbstractButton*>(view)) {
                                        button->setIcon(value.typeId() == QMetaType::QIcon ? value.value<QIcon>()
                                                                                           : QIcon(pixmap));
                                    } else if (auto* label = dynamic_cast<QLabel*>(view)) {
                                        label->setPixmap(pixmap);
                                    }
                                }};
        return setters;
    }();
    return table;
}

// "setFooBar:" -> "fooBar"; empty when the identifier is not a setter name.
std::string propertyName(const std::string& identifier) {
    if (identifier.size() < 5 || identifier.compare(0, 3, "set") != 0 || identifier.back() != ':') {
        return {};
    }
    std::string name = identifier.substr(3, identifier.size() - 4);
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

const Setter* setterFor(QWidget* view, const std::string& identifier, Setter& generic) {
    const std::string name = propertyName(identifier);
    // A widget that declares a background colour of its own (a scroll view's is behind its document) takes
    // it there rather than in its palette.
    const bool ownBackground = identifier == "setBackgroundColor:" &&
                               view->metaObject()->indexOfProperty("backgroundColor") >= 0;
    const auto& table = setterTable();
    if (const auto found = table.find(identifier); found != table.end() && !ownBackground) {
        return &found->second;
    }
    if (name.empty() || view->metaObject()->indexOfProperty(name.c_str()) < 0) {
        return nullptr;
    }
    generic = {[name](QWidget* target) { return target->property(name.c_str()); },
               [name](QWidget* target, const QVariant& value) { target->setProperty(name.c_str(), value); }};
    return &generic;
}

void logUnknownSetter(QWidget* view, const std::string& identifier) {
    static std::set<std::pair<std::string, std::string>> logged;
    const std::string className = view->metaObject()->className();
    if (logged.emplace(className, identifier).second) {
        KELog("Quiltwork: " + className + " has no setter for the view attribute " + identifier);
    }
}

} // namespace

namespace {

// Every mounted view's state, by view: a look-up by name of a dynamic property would cost more than the
// rest of showing a live value in place. A state leaves with its view (it is the view's child).
std::unordered_map<const QWidget*, ViewState*>& statesByView() {
    static std::unordered_map<const QWidget*, ViewState*> states;
    return states;
}

} // namespace

ViewState::ViewState(QWidget* view) : QObject(view), view_(view) {
    statesByView()[view] = this;
}

ViewState::~ViewState() {
    const auto found = statesByView().find(view_);
    if (found != statesByView().end() && found->second == this) {
        statesByView().erase(found);
    }
}

ViewState* ViewState::of(const QWidget* view, bool create) {
    if (view == nullptr) {
        return nullptr;
    }
    const auto found = statesByView().find(view);
    if (found != statesByView().end()) {
        return found->second;
    }
    return create ? new ViewState(const_cast<QWidget*>(view)) : nullptr;
}

bool applySetterAttribute(QWidget* view, const std::string& identifier, const QWAttributeValue& value,
                          ViewState& state) {
    Setter generic;
    const Setter* setter = setterFor(view, identifier, generic);
    if (setter == nullptr) {
        logUnknownSetter(view, identifier);
        return false;
    }
    if (state.originals.count(identifier) == 0) {
        state.originals.emplace(identifier, setter->read(view));
    }
    setter->write(view, toVariant(value));
    return true;
}

void resetSetterAttribute(QWidget* view, const std::string& identifier, ViewState& state) {
    const auto original = state.originals.find(identifier);
    if (original == state.originals.end()) {
        return;
    }
    Setter generic;
    if (const Setter* setter = setterFor(view, identifier, generic)) {
        setter->write(view, original->second);
    }
    state.originals.erase(original);
}

} // namespace kelvo::quiltwork::detail
