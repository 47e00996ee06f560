import type { ViewDefinition } from "@corvane/core";
import { baseName } from "@corvane/shared-types";
import { lazy } from "react";

const GraphView = lazy(() => import("./GraphView").then((module) => ({ default: module.GraphView })));

/** The graph view: the vault's graph, or a local graph around one note. */
export const graphViewDefinition: ViewDefinition = {
  type: "graph",
  title: (state, ctx) => {
    if (state.local !== true) return "Graph view";
    const file = typeof state.file === "string" && state.file !== "" ? state.file : null;
    if (file === null) return "Local graph";
    return `Local graph: ${ctx.vault.getNote(file)?.title ?? baseName(file)}`;
  },
  icon: "graph",
  component: GraphView,
  placement: "both",
  module: "graph",
  menu: (state, ctx) =>
    state.local === true
      ? [{ id: "graph:open-global", label: "Open graph of the vault", icon: "graph", run: () => void ctx.workspace.openView({ type: "graph", state: { local: false } }, { newTab: true }) }]
      : [
        {
          id: "graph:open-local-sidebar",
          label: "Open local graph in sidebar",
          icon: "sidebar-right",
          run: () => void ctx.workspace.openView({ type: "graph", state: { local: true, follow: true } }, { side: "right" }),
        },
      ],
};
