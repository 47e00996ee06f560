// HTML escaping for text and attribute values written by the renderer: the
// grammar's `escapeHtml`, under the name the render modules use.
export { escapeHtml as escapeText } from "../grammar/index";
