import type { ViewDefinition } from "@corvane/core";
import { lazy } from "react";

/** The Habits view type: a habit tracker's habits, in the main area or a sidebar. */
export const habitsView: ViewDefinition = {
  type: "habits",
  title: (state, ctx) => {
    const file = typeof state.file === "string" ? ctx.vault.getNote(state.file) : undefined;
    return file ? file.title || file.stem : "Habits";
  },
  icon: "check-circle",
  component: lazy(() => import("./HabitsView")),
  placement: "both",
};
