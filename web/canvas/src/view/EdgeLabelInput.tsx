import { useLayoutEffect, useRef } from "react";
import type { CanvasController } from "../canvasController";
import { edgeRoute } from "../edgeCurves";

/** The input that edits a connection's label, at the middle of its curve. */
export function EdgeLabelInput({ controller, edgeId }: { controller: CanvasController; edgeId: string }) {
  const ref = useRef<HTMLInputElement | null>(null);
  useLayoutEffect(() => {
    ref.current?.focus({ preventScroll: true });
    ref.current?.select();
  }, [edgeId]);
  const doc = controller.doc;
  const edge = doc.getEdge(edgeId);
  if (edge === undefined) return null;
  const geometry = edgeRoute(edge, new Map(doc.nodes.map((node) => [node.id, node])));
  if (geometry === null) return null;
  return (
    <input
      ref={ref}
      className="cv-edge-input"
      data-cv-ui=""
      aria-label="Connection label"
      placeholder="Label"
      style={{ left: geometry.mid.x, top: geometry.mid.y }}
      value={edge.label ?? ""}
      onChange={(event) => controller.setEdgeLabel(edgeId, event.target.value)}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Enter" || event.key === "Escape") {
          event.preventDefault();
          controller.stopEdit();
        }
      }}
      onBlur={() => controller.stopEdit()}
    />
  );
}
