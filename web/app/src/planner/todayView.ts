import type { ViewDefinition } from "@corvane/core";
import { lazy } from "react";

/** The Today page's view type. */
export const todayView: ViewDefinition = {
  type: "planner-today",
  title: () => "Today",
  icon: "sun",
  component: lazy(() => import("./TodayView")),
  placement: "both",
};
