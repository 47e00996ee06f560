// The "canvas" view type: `.canvas` files in their own tab.
import type { ViewDefinition, ViewStateRecord } from "@corvane/core";
import { baseName } from "@corvane/shared-types";
import { lazy } from "react";

const fileOf = (state: ViewStateRecord): string | null => {
  const file = Object.prototype.hasOwnProperty.call(state, "file") ? state.file : undefined;
  return typeof file === "string" && file !== "" ? file : null;
};

/** Canvas tabs: titled by the file's base name; the component is loaded on first use. */
export const canvasViewDefinition: ViewDefinition = {
  type: "canvas",
  title: (state) => {
    const file = fileOf(state);
    return file === null ? "Canvas" : baseName(file);
  },
  icon: "canvas",
  placement: "main",
  module: "canvas",
  component: lazy(() => import("./view/CanvasView")),
  menu: (state, ctx) => {
    const file = fileOf(state);
    const readOnly = state.readOnly === true;
    return [
      {
        id: "canvas:toggle-readonly",
        label: readOnly ? "Allow editing" : "Make read-only",
        icon: readOnly ? "edit" : "lock",
        run: () => ctx.workspace.setLeafState(ctx.workspace.activeLeafId(), { readOnly: !readOnly }),
      },
      {
        id: "canvas:open-as-text",
        label: "Open as text",
        icon: "code",
        disabled: file === null,
        run: () => {
          if (file !== null) ctx.workspace.openView({ type: "markdown", state: { file, mode: "source" } }, { newTab: true });
        },
      },
      {
        id: "canvas:copy-path",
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
