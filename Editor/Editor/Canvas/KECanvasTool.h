// The canvas's drawing tools: a fixed table of the layers they insert and the shortcut that picks each,
// and the Select tool, which is not in the table and leaves tool mode.

#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

enum class KECanvasToolRecognizerKind {
    None,          // the Select tool
    Click,         // one click inserts the layer and opens its text
    DrawRectangle, // a drag inserts the layer and sizes it
};

class KECanvasTool final {
  public:
    KECanvasTool(std::string name, std::string shortcut, std::string layerPrototype, KECanvasToolRecognizerKind kind)
        : name_(std::move(name)), shortcut_(std::move(shortcut)), layerPrototype_(std::move(layerPrototype)),
          recognizer_(kind) {}

    const std::string& localizedName() const { return name_; }
    const std::string& shortcut() const { return shortcut_; }
    // Empty for the Select tool.
    const std::string& layerPrototype() const { return layerPrototype_; }
    KECanvasToolRecognizerKind recognizer() const { return recognizer_; }

    // Rectangle "r", Rounded Rectangle "u", Ellipse "o", Text "t", Hit Area "h"; made once, shared.
    static std::span<const std::shared_ptr<const KECanvasTool>> allTools();
    // The first tool of the table with that shortcut, or none.
    static std::shared_ptr<const KECanvasTool> toolForShortcut(std::string_view shortcut);
    // "Select", "v": no prototype, no recognizer; made anew each time.
    static std::shared_ptr<const KECanvasTool> selectTool();

  private:
    std::string name_;
    std::string shortcut_;
    std::string layerPrototype_;
    KECanvasToolRecognizerKind recognizer_;
};

using KECanvasToolRef = std::shared_ptr<const KECanvasTool>;

// The tool palette's action up the responder chain, answered by the canvas: none (or Select) leaves tool
// mode.
class KECanvasToolActions {
  public:
    virtual ~KECanvasToolActions() = default;
    virtual void shouldSwitchToTool(KECanvasToolRef tool) = 0;
};
