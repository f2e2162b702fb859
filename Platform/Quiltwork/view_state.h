// Inside the library: what mounting keeps on each widget it manages, in a small object that the widget
// owns (so it goes with the widget): the component mounted on it, the views it made inside it (its pool,
// in stacking order) and the attributes it applied.

#pragma once

#include "Quiltwork/component_layout.h"
#include "Quiltwork/view_configuration.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace kelvo::quiltwork::detail {

struct AppliedAttribute {
    QWViewAttribute attribute;
    QWAttributeValue value;
};

class ViewState : public QObject {
  public:
    // The state of `view`; made when missing and `create` is true, else null.
    static ViewState* of(const QWidget* view, bool create);

    std::string reuseKey;                 // for views that mounting made: what they were made for
    QWComponentRef component;             // mounted on the view now
    bool hiddenForReuse = false;          // hidden by unmounting, shown again when reused
    std::vector<QPointer<QWidget>> pool;  // views mounting made inside this one, in stacking order
    std::vector<AppliedAttribute> applied;
    std::map<std::string, QVariant> originals; // setter attributes: the view's own value before the first
    std::map<std::string, QMetaObject::Connection> connections; // of control action attributes
    std::map<std::string, QPointer<QObject>> attachments;       // objects attributes attached (recognizers)

    ~ViewState() override;

  private:
    explicit ViewState(QWidget* view);

    const QWidget* view_;
};

// Applies `attributes` to a view as mounting does: each whose value differs from the one applied last,
// and takes off those applied before that are no longer given.
void applyViewAttributes(QWidget* view, const QWViewAttributeValueMap& attributes, ViewState& state);

// Applies a setter attribute (no applicator) from the setter table; false when the view has no such
// setter. The view's own value is remembered in `state` the first time.
bool applySetterAttribute(QWidget* view, const std::string& identifier, const QWAttributeValue& value,
                          ViewState& state);
// Puts the view's own value back.
void resetSetterAttribute(QWidget* view, const std::string& identifier, ViewState& state);

} // namespace kelvo::quiltwork::detail
