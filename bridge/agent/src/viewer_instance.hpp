// The instance behind one <folio-viewer>: a ViewerWindow driven through web
// forms of its ports. Panes, message boxes, the three dialogs, the folder
// picker, the wait cursor, the marker bar, the context menu and the page
// display component become events to the element; its answers and inputs
// (toolbar and menu commands, mouse, keys, wheel, size) come back as inputs.
#pragma once

#include <memory>

#include "instance.hpp"

namespace folio::bridge {

class ViewerInstance : public Instance {
  public:
    explicit ViewerInstance(InstanceContext context);
    ~ViewerInstance() override;

    Resource Get(const std::string& what, const Fields& fields) override;

  protected:
    void Open() override;
    void Close() override;
    bool Accepts(const std::string& type) const override;
    void Handle(const std::string& type, const Fields& fields) override;

  private:
    void Prefetch();

    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The fixed look of the viewer as one JSON object: toolbar buttons with their
// icons, context menu, status panes, background colour, dialog texts.
std::string ViewerLayoutJson();

}  // namespace folio::bridge
