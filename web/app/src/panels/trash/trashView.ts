import type { ViewDefinition } from "@corvane/core";
import { TrashView } from "./TrashView";

/** The trash panel's view type. */
export const trashView: ViewDefinition = {
  type: "trash",
  title: () => "Trash",
  icon: "trash",
  component: TrashView,
  placement: "both",
};
