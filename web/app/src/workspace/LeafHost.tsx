import { isModuleEnabled, useSettingsValue, viewRegistry, type Leaf } from "@corvane/core";
import { EmptyState, Spinner } from "@corvane/ui";
import { memo, Suspense, useCallback } from "react";
import { useSessionContext } from "../session/SessionProvider";
import { ViewErrorBoundary } from "./ViewErrorBoundary";

/** Size of the spinner while a view's code arrives. */
const LOADING_SPINNER_SIZE = 20;

/** Props of `LeafHost`. */
export interface LeafHostProps {
  leaf: Leaf;
  /** The leaf is the workspace's active leaf. */
  active: boolean;
  inSidebar: boolean;
}

function LeafBody({ leaf, active, inSidebar }: LeafHostProps) {
  const app = useSessionContext();
  const settings = useSettingsValue(app);
  const { workspace } = app;
  const leafId = leaf.id;
  const setState = useCallback((patch: Record<string, unknown>) => workspace.setLeafState(leafId, patch), [workspace, leafId]);
  const definition = viewRegistry.get(leaf.view.type);
  if (!definition) {
    return (
      <EmptyState
        compact={inSidebar}
        icon="puzzle"
        title="This view is not available"
        description={`Nothing is registered for "${leaf.view.type}". It may belong to a plugin that is not enabled.`}
      />
    );
  }
  const title = definition.title(leaf.view.state, app);
  if (definition.module !== undefined && !isModuleEnabled(settings, definition.module)) {
    return (
      <EmptyState
        compact={inSidebar}
        icon={definition.icon}
        title={`${title} is turned off`}
        description="You can turn it back on in Settings, under Core modules."
      />
    );
  }
  const View = definition.component;
  const file = leaf.view.state.file;
  return (
    <ViewErrorBoundary inline label={title} resetKey={`${definition.type}${typeof file === "string" ? file : ""}`}>
      <Suspense
        fallback={
          <div className="sh-view-loading">
            <Spinner size={LOADING_SPINNER_SIZE} label="Loading view" />
          </div>
        }
      >
        <View leafId={leafId} state={leaf.view.state} setState={setState} app={app} active={active && !inSidebar} inSidebar={inSidebar} />
      </Suspense>
    </ViewErrorBoundary>
  );
}

/** Draws one leaf: its registered view, or a placeholder saying why it cannot be shown. */
export const LeafHost = memo(function LeafHost(props: LeafHostProps) {
  return (
    <div className="sh-leaf" data-view={props.leaf.view.type} data-leaf-id={props.leaf.id}>
      <LeafBody {...props} />
    </div>
  );
});
