import { viewRegistry, type Leaf, type SessionContext } from "@corvane/core";
import { baseName } from "@corvane/shared-types";

/** A tab's title: its view's title, else the base name of its file, else its view type. */
export function leafTitle(leaf: Leaf, ctx: SessionContext): string {
  const definition = viewRegistry.get(leaf.view.type);
  if (definition) {
    try {
      return definition.title(leaf.view.state, ctx);
    } catch (error) {
      console.warn("[corvane] view title failed", error);
    }
  }
  const file = leaf.view.state.file;
  return typeof file === "string" && file !== "" ? baseName(file) : leaf.view.type;
}
