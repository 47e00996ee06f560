// Small outline icons drawn on a 16×16 grid, used for callout icons, fold
// markers, copy buttons and web-embed play buttons in rendered notes.

const SVG_NAMESPACE = "http://www.w3.org/2000/svg";

const GLYPHS: Readonly<Record<string, readonly string[]>> = {
  edit: ["M10.5 2.5l3 3L6 13H3v-3z", "M9 4l3 3"],
  "file-text": ["M4 1.5h5l3.5 3.5v9.5h-8.5z", "M9 1.5V5h3.5", "M6 8.5h4.5", "M6 11h4.5"],
  info: ["M8 1.5a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z", "M8 7v4.5", "M8 4.6v.1"],
  checkbox: ["M2.5 2.5h11v11h-11z", "M5 8l2 2l4-4"],
  sparkle: ["M8 1.5l1.6 4.9l4.9 1.6l-4.9 1.6L8 14.5l-1.6-4.9L1.5 8l4.9-1.6z"],
  check: ["M2.5 8.5l3.5 3.5l7.5-8"],
  warning: ["M8 1.8l6.6 11.7H1.4z", "M8 6v3.6", "M8 11.4v.1"],
  x: ["M3.5 3.5l9 9", "M12.5 3.5l-9 9"],
  error: ["M8 1.5a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z", "M5.7 5.7l4.6 4.6", "M10.3 5.7l-4.6 4.6"],
  code: ["M5.5 4.5L2 8l3.5 3.5", "M10.5 4.5L14 8l-3.5 3.5"],
  list: ["M5.5 4h8", "M5.5 8h8", "M5.5 12h8", "M2.5 4h.1", "M2.5 8h.1", "M2.5 12h.1"],
  quote: ["M2.5 9.5h4v4h-4z", "M2.5 9.5c0-3 1-5 3.5-6", "M9.5 9.5h4v4h-4z", "M9.5 9.5c0-3 1-5 3.5-6"],
  "chevron-down": ["M4 6l4 4l4-4"],
  "chevron-right": ["M6 4l4 4l-4 4"],
  copy: ["M5.5 5.5h8v8h-8z", "M10.5 5.5v-3h-8v8h3"],
  link: ["M6.8 9.2l2.4-2.4", "M7.5 4.5l1.2-1.2a2.8 2.8 0 0 1 4 4l-1.2 1.2", "M8.5 11.5l-1.2 1.2a2.8 2.8 0 0 1-4-4l1.2-1.2"],
  image: ["M2 3h12v10H2z", "M2 11l3.5-3.5l3 3l2-2l3.5 3.5", "M10.5 5.5h.1"],
  file: ["M4 1.5h5l3.5 3.5v9.5h-8.5z", "M9 1.5V5h3.5"],
  play: ["M5 3l8 5l-8 5z"],
  globe: ["M8 1.5a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z", "M1.5 8h13", "M8 1.5c2 2 2.8 4.2 2.8 6.5S10 12.5 8 14.5C6 12.5 5.2 10.3 5.2 8S6 3.5 8 1.5z"],
};

/** The icon names `glyphIcon` draws; any other name draws "edit". */
export const GLYPH_NAMES: readonly string[] = Object.keys(GLYPHS);

/** An outline icon element for the current document, hidden from assistive technology. */
export function glyphIcon(name: string, size = 16, document: Document = globalThis.document): SVGSVGElement {
  const svg = document.createElementNS(SVG_NAMESPACE, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("width", String(size));
  svg.setAttribute("height", String(size));
  svg.setAttribute("fill", "none");
  svg.setAttribute("stroke", "currentColor");
  svg.setAttribute("stroke-width", "1.4");
  svg.setAttribute("stroke-linecap", "round");
  svg.setAttribute("stroke-linejoin", "round");
  svg.setAttribute("aria-hidden", "true");
  svg.setAttribute("focusable", "false");
  svg.setAttribute("class", "cm-cr-glyph");
  const drawing = Object.hasOwn(GLYPHS, name) ? GLYPHS[name] : GLYPHS.edit;
  for (const data of drawing) {
    const path = document.createElementNS(SVG_NAMESPACE, "path");
    path.setAttribute("d", data);
    svg.appendChild(path);
  }
  return svg;
}
