#pragma once

// The pages the viewer's side panel holds; the value is the page's place in the panel.
enum class ViewerSide { files = 0, settings = 1 };
