import type { ViewDefinition } from "@corvane/core";
import { lazy } from "react";

/** The Tasks view type: the Inbox or the Upcoming list, in the main area or a sidebar. */
export const tasksView: ViewDefinition = {
  type: "tasks",
  title: (state) => (state.mode === "upcoming" ? "Upcoming" : "Inbox"),
  icon: "checkbox",
  component: lazy(() => import("./TasksView")),
  placement: "both",
};
