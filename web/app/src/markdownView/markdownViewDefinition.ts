// The "markdown" view type: note tabs.
import type { ViewDefinition, ViewStateRecord } from "@corvane/core";
import { stemName } from "@corvane/shared-types";
import { lazy } from "react";

const fileOf = (state: ViewStateRecord): string | null => {
  const file = Object.prototype.hasOwnProperty.call(state, "file") ? state.file : undefined;
  return typeof file === "string" && file !== "" ? file : null;
};

/** Note tabs: titled by the note's title, else the file's stem; the tab menu switches modes and copies the path. */
export const markdownViewDefinition: ViewDefinition = {
  type: "markdown",
  title: (state, ctx) => {
    const file = fileOf(state);
    if (file === null) return "Note";
    return ctx.vault.getNote(file)?.title || stemName(file);
  },
  icon: "file-text",
  component: lazy(() => import("./MarkdownView")),
  placement: "main",
  menu: (state, ctx) => {
    const setMode = (mode: string) => () => ctx.workspace.setLeafState(ctx.workspace.activeLeafId(), { mode });
    const file = fileOf(state);
    return [
      { id: "markdown:live", label: "Live Preview", icon: "edit", run: setMode("live") },
      { id: "markdown:source", label: "Source mode", icon: "code", run: setMode("source") },
      { id: "markdown:reading", label: "Reading view", icon: "book", run: setMode("reading") },
      {
        id: "markdown:copy-path",
        label: "Copy path",
        icon: "copy",
        disabled: file === null,
        run: () => {
          if (file !== null) void navigator.clipboard?.writeText(file).catch(() => undefined);
        },
      },
    ];
  },
};
