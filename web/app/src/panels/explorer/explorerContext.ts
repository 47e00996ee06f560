import type { ConfirmOptions, PickOptions } from "@corvane/core";
import type { SessionContext } from "../../session/session";
import type { ExplorerStore } from "./explorerStore";

/** What the explorer's operations work through: the session, its dialogs and the explorer store. */
export interface ExplorerContext {
  readonly vault: SessionContext["vault"];
  readonly workspace: Pick<SessionContext["workspace"], "openFile" | "activeFile">;
  readonly notices: SessionContext["notices"];
  readonly dialogs: {
    confirm(options: ConfirmOptions): Promise<boolean>;
    pick<T>(options: PickOptions<T>): Promise<T | null>;
  };
  readonly store: ExplorerStore;
}

/** An error notice: the action's words, ": " and what went wrong. */
export function showFailure(ctx: Pick<ExplorerContext, "notices">, action: string, error: unknown): void {
  const message = error instanceof Error ? error.message : String(error);
  ctx.notices.show(`${action}: ${message}`, { kind: "error" });
}
