/*
 * Builds each shared look once, on first use; only the full-size search box departs from the
 * header's defaults.
 */
#include "theme/toolbar_styles.h"

namespace style {

const PaneToolbar& PaneToolbar::standard() {
    static const PaneToolbar value;
    return value;
}

const ToolbarButton& ToolbarButton::standard() {
    static const ToolbarButton value;
    return value;
}

const SearchBox& SearchBox::toolbar() {
    static const SearchBox value;
    return value;
}

const SearchBox& SearchBox::field() {
    // The lambda lets the edited copy be stored as const. Fields not set here, such as borderWidth
    // and the colours, keep the header's defaults, so changing one there changes both search
    // boxes.
    static const SearchBox value = [] {
        SearchBox st;
        st.height = 44;
        st.radius = 14;
        st.paddingLeft = 14;
        st.paddingRight = 8;
        st.icon = 16;
        st.iconStroke = 1.8;
        st.iconGap = 9;
        st.textSize = 14;
        st.bodyText = true;
        st.editor.cursorWidth = 2;
        st.editor.cursorRadius = 1;
        st.clear = 15;
        st.clearGap = 6;
        st.clearPressFactor = 0.9;
        st.clearMinimumSize = 34;
        st.clearFocusRadius = 10;
        return st;
    }();
    return value;
}

}  // namespace style
