#pragma once
// The help page: troubleshooting advice in five sections over two columns, ending with the link
// to the issue tracker. It keeps no state of its own.
#include <memory>
#include <string>

#include "core/ui/page/page.h"
#include "core/ui/pages/help_view.h"
#include "core/ui/pages/platform.h"

namespace kestrin::ui::help {

class HelpPage final : public page::Page {
public:
    explicit HelpPage(std::unique_ptr<platform::LinkOpener> opener = std::make_unique<platform::XdgOpener>());

    std::string id() const override { return "help"; }
    std::string label() const override;
    void ui(page::PageContext& context) override;

    std::unique_ptr<platform::LinkOpener> opener;
};

}  // namespace kestrin::ui::help
