import { uiStore, type SessionContext } from "@corvane/core";

const PALETTE_COMMAND = "app:open-command-palette";
const SWITCHER_COMMAND = "app:open-quick-switcher";

function runOr(ctx: Pick<SessionContext, "commands">, id: string, fallback: () => void): void {
  if (ctx.commands.get(id) && ctx.commands.isAvailable(id)) void ctx.commands.run(id);
  else fallback();
}

/** Opens the command palette: through its command when one is registered, else by the UI store's flag. */
export function openCommandPalette(ctx: Pick<SessionContext, "commands">): void {
  runOr(ctx, PALETTE_COMMAND, () => uiStore.setPalette(true));
}

/** Opens the quick switcher: through its command when one is registered, else by the UI store's flag. */
export function openQuickSwitcher(ctx: Pick<SessionContext, "commands">): void {
  runOr(ctx, SWITCHER_COMMAND, () => uiStore.setSwitcher(true));
}
