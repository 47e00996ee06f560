import type { ViewDefinition } from "@corvane/core";
import { OutlineView } from "./OutlineView";

/** The outline panel's view type: the third tab of the right sidebar. */
export const outlineView: ViewDefinition = {
  type: "outline",
  title: () => "Outline",
  icon: "outline",
  component: OutlineView,
  placement: "sidebar",
  module: "outline",
};
