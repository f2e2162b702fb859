#include "Canvas/KECanvasTool.h"

#include <vector>

std::span<const std::shared_ptr<const KECanvasTool>> KECanvasTool::allTools() {
    static const std::vector<std::shared_ptr<const KECanvasTool>> tools = {
        std::make_shared<const KECanvasTool>("Rectangle", "r", "builtin.layer.rectangle",
                                             KECanvasToolRecognizerKind::DrawRectangle),
        std::make_shared<const KECanvasTool>("Rounded Rectangle", "u", "builtin.layer.roundRect",
                                             KECanvasToolRecognizerKind::DrawRectangle),
        std::make_shared<const KECanvasTool>("Ellipse", "o", "builtin.layer.ellipse",
                                             KECanvasToolRecognizerKind::DrawRectangle),
        std::make_shared<const KECanvasTool>("Text", "t", "builtin.layer.text", KECanvasToolRecognizerKind::Click),
        std::make_shared<const KECanvasTool>("Hit Area", "h", "builtin.hitArea",
                                             KECanvasToolRecognizerKind::DrawRectangle),
    };
    return tools;
}

std::shared_ptr<const KECanvasTool> KECanvasTool::toolForShortcut(std::string_view shortcut) {
    for (const auto& tool : allTools()) {
        if (tool->shortcut() == shortcut) {
            return tool;
        }
    }
    return nullptr;
}

std::shared_ptr<const KECanvasTool> KECanvasTool::selectTool() {
    return std::make_shared<const KECanvasTool>("Select", "v", "", KECanvasToolRecognizerKind::None);
}
