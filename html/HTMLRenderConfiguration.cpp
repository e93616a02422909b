/*
 * Picks the link colour from the options as they stand at each call; mode 2 without a LinkColor
 * gives blue.
 */
#include "html/HTMLRenderConfiguration.h"

void cHTMLRenderConfiguration::GetLinkColor(const cColorValue& defaultColor,
                                            cColorValue& out) const {
    const int32_t mode = LinkColorMode ? *LinkColorMode : 0;
    if (mode == 1) {
        out = defaultColor;
    } else if (mode == 2 && LinkColor) {
        out = *LinkColor;
    } else {
        out.SetFromText("blue");
    }
}
