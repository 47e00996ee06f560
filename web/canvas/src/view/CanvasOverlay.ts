import type { EdgeGeometry } from "../edgeCurves";
import type { SnapGuide } from "../snapping";

const SVG = "http://www.w3.org/2000/svg";
const DOT_RADIUS = 5;

/** Snapping guides and the connection preview, drawn over the cards. */
export class CanvasOverlay {
  private readonly guides: SVGGElement;
  private readonly preview: SVGPathElement;
  private readonly dot: SVGCircleElement;

  constructor(svg: SVGSVGElement) {
    this.guides = document.createElementNS(SVG, "g");
    this.guides.setAttribute("class", "cv-guides");
    this.preview = document.createElementNS(SVG, "path");
    this.preview.setAttribute("class", "cv-connect-preview");
    this.dot = document.createElementNS(SVG, "circle");
    this.dot.setAttribute("class", "cv-connect-dot");
    this.dot.setAttribute("r", String(DOT_RADIUS));
    svg.replaceChildren(this.guides, this.preview, this.dot);
    this.setConnect(null);
  }

  /** Shows these guide lines in place of the previous ones. */
  setGuides(guides: readonly SnapGuide[]): void {
    this.guides.replaceChildren(...guides.map((guide) => {
      const line = document.createElementNS(SVG, "line");
      line.setAttribute("class", "cv-guide");
      const vertical = guide.axis === "x";
      line.setAttribute("x1", String(vertical ? guide.position : guide.from));
      line.setAttribute("x2", String(vertical ? guide.position : guide.to));
      line.setAttribute("y1", String(vertical ? guide.from : guide.position));
      line.setAttribute("y2", String(vertical ? guide.to : guide.position));
      return line;
    }));
  }

  /** Shows the connection preview along `geometry`, or hides it. */
  setConnect(geometry: EdgeGeometry | null): void {
    const shown = geometry !== null;
    this.preview.style.display = shown ? "" : "none";
    this.dot.style.display = shown ? "" : "none";
    if (!shown) return;
    this.preview.setAttribute("d", geometry.d);
    this.dot.setAttribute("cx", String(geometry.end.x));
    this.dot.setAttribute("cy", String(geometry.end.y));
  }

  /** Removes the guides and hides the preview. */
  clear(): void {
    this.setGuides([]);
    this.setConnect(null);
  }
}
