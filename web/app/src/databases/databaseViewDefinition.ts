import type { ViewDefinition, ViewStateRecord } from "@corvane/core";
import { stemName } from "@corvane/shared-types";
import { lazy } from "react";

/** The view type database notes open in. */
export const DATABASE_VIEW_TYPE = "database";

const fileOf = (state: ViewStateRecord): string | null => {
  const file = Object.hasOwn(state, "file") ? state.file : undefined;
  return typeof file === "string" && file !== "" ? file : null;
};

/** Database tabs: titled by the note's title; the tab menu edits the note as text or copies its path. */
export const databaseViewDefinition: ViewDefinition = {
  type: DATABASE_VIEW_TYPE,
  title: (state, ctx) => {
    const file = fileOf(state);
    if (file === null) return "Database";
    return ctx.vault.getNote(file)?.title || stemName(file);
  },
  icon: "database",
  component: lazy(() => import("./DatabaseView")),
  placement: "both",
  menu: (state, ctx) => {
    const file = fileOf(state);
    return [
      {
        id: "database:edit-as-note",
        label: "Edit as note",
        icon: "file-text",
        disabled: file === null,
        run: () => {
          if (file !== null) ctx.workspace.openView({ type: "markdown", state: { file } });
        },
      },
      {
        id: "database:copy-path",
        label: "Copy path",
        icon: "copy",
        disabled: file === null,
        // Runs inside the click: the web view refuses clipboard writes outside a user gesture.
        run: () => {
          if (file !== null) void navigator.clipboard?.writeText(file).catch(() => undefined);
        },
      },
    ];
  },
};
