/*
 * Exposes the references of the two ad screens, the ad itself and the debugger's list, to the
 * component registry by field name, so the names here have to match those used by the registry's
 * callers.
 */
#include "platform/ads/AdView.h"

#include "platform/ComponentRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace kw {

KW_REGISTER_COMPONENT(AdView) {
  type.field("background", &AdView::background)
      .field("picture", &AdView::picture)
      .field("title", &AdView::title)
      .field("body", &AdView::body)
      .field("cta", &AdView::cta)
      .field("countdown", &AdView::countdown)
      .field("close", &AdView::close)
      .field("click", &AdView::click);
}

KW_REGISTER_COMPONENT(AdDebuggerView) {
  type.field("list", &AdDebuggerView::list).field("close", &AdDebuggerView::close);
}

}  // namespace kw
