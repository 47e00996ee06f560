import type { ViewDefinition } from "@corvane/core";
import { lazy } from "react";

/** The Calendar's view type. */
export const calendarView: ViewDefinition = {
  type: "planner-calendar",
  title: () => "Calendar",
  icon: "calendar",
  component: lazy(() => import("./CalendarView")),
  placement: "both",
};
