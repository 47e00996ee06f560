import type { IconName } from "@corvane/ui";
import type { ComponentType, LazyExoticComponent } from "react";
import type { SessionContext } from "../session/sessionContext";

/** Where a view belongs: the main area, a sidebar, or either. */
export type ViewPlacement = "main" | "sidebar" | "both";

/** The state of a leaf's view, as the workspace keeps it. */
export type ViewStateRecord = Readonly<Record<string, unknown>>;

/** An extra entry that a view adds to its tab's menu. */
export interface ViewMenuItem {
  readonly id: string;
  readonly label: string;
  readonly icon?: IconName;
  readonly run: () => void;
  readonly disabled?: boolean;
  readonly danger?: boolean;
}

/** What a view's component receives. */
export interface ViewProps {
  readonly leafId: string;
  readonly state: ViewStateRecord;
  /** Merges into the leaf's state; an undefined value removes a key. */
  readonly setState: (patch: Record<string, unknown>) => void;
  readonly app: SessionContext;
  /** True while the leaf is the workspace's active leaf; always false in sidebars. */
  readonly active: boolean;
  readonly inSidebar: boolean;
}

/** A view's component, perhaps loaded on first use. */
export type ViewComponent = ComponentType<ViewProps> | LazyExoticComponent<ComponentType<ViewProps>>;

/** How tabs of one view type are titled, drawn and decorated. */
export interface ViewDefinition {
  /** Kebab-case, unique in the registry. */
  readonly type: string;
  readonly title: (state: ViewStateRecord, ctx: SessionContext) => string;
  readonly icon: IconName;
  readonly component: ViewComponent;
  readonly placement: ViewPlacement;
  /** A core module that must be on for the view to show. */
  readonly module?: string;
  readonly menu?: (state: ViewStateRecord, ctx: SessionContext) => ViewMenuItem[];
}
