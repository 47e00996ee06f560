import type { ViewDefinition } from "@corvane/core";
import { BacklinksView } from "./BacklinksView";
import { OutgoingLinksView } from "./OutgoingLinksView";

/** The backlinks panel's view type: notes that link to the active note or name it. */
export const backlinksView: ViewDefinition = {
  type: "backlinks",
  title: () => "Backlinks",
  icon: "backlink",
  component: BacklinksView,
  placement: "sidebar",
  module: "backlinks",
};

/** The outgoing-links panel's view type: the links the active note contains. */
export const outgoingLinksView: ViewDefinition = {
  type: "outgoing-links",
  title: () => "Outgoing links",
  icon: "outgoing-link",
  component: OutgoingLinksView,
  placement: "sidebar",
  module: "backlinks",
};
