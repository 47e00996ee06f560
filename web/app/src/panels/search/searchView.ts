import type { ViewDefinition } from "@corvane/core";
import { SearchView } from "./SearchView";

/** The search panel's view type; other panels open it with a prepared query. */
export const searchView: ViewDefinition = {
  type: "search",
  title: (state) => (typeof state.query === "string" && state.query !== "" ? `Search: ${state.query}` : "Search"),
  icon: "search",
  component: SearchView,
  placement: "both",
};
