// The one effect the Markdown view needs of the live preview, in a module of its
// own so the view can load it without the preview's widgets.
export { refreshPreview } from "./foldState";
