import { isModuleEnabled, openInSidebar, uiStore, useSettingsValue } from "@corvane/core";
import { Icon, Modal, useBackHandler, type IconName } from "@corvane/ui";
import { useCommandsVersion, useSessionContext } from "../session/SessionProvider";
import { RIBBON_ACTIONS } from "../workspace/ribbonActions";

const LOCAL_GRAPH_COMMAND = "graph:open-local-sidebar";

interface SheetEntry {
  id: string;
  label: string;
  icon: IconName;
  run: () => void;
}

function EntryList({ label, entries, close }: { label: string; entries: readonly SheetEntry[]; close: () => void }) {
  return (
    <ul className="mb-menu" aria-label={label}>
      {entries.map((entry) => (
        <li key={entry.id}>
          <button
            type="button"
            className="mb-menu__item"
            data-entry={entry.id}
            onClick={() => {
              close();
              // The sheet is gone before the action opens anything of its own.
              setTimeout(entry.run, 0);
            }}
          >
            <Icon name={entry.icon} size={18} aria-hidden="true" />
            <span>{entry.label}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}

/** The bottom sheet of every ribbon action and the app's other places. */
export function MenuSheet({ open }: { open: boolean }) {
  const ctx = useSessionContext();
  useCommandsVersion();
  const settings = useSettingsValue(ctx);
  const close = () => uiStore.setMobileMenu(false);
  useBackHandler(open, close);
  const available = (id: string) => ctx.commands.get(id) !== undefined && ctx.commands.isAvailable(id);

  const actions: SheetEntry[] = RIBBON_ACTIONS.filter(
    (action) => (action.module === undefined || isModuleEnabled(settings, action.module)) && available(action.command),
  ).map((action) => ({ id: action.id, label: action.label, icon: action.icon, run: () => void ctx.commands.run(action.command) }));

  const more: SheetEntry[] = [];
  if (available(LOCAL_GRAPH_COMMAND)) {
    more.push({
      id: "local-graph",
      label: "Local graph",
      icon: "graph",
      run: () => {
        void Promise.resolve(ctx.commands.run(LOCAL_GRAPH_COMMAND)).then(() => uiStore.setMobileDrawer("right"));
      },
    });
  }
  more.push(
    {
      id: "backlinks",
      label: "Backlinks and outline",
      icon: "backlink",
      run: () => {
        ctx.workspace.update((state) => openInSidebar(state, "right", { type: "backlinks", state: {} }));
        uiStore.setMobileDrawer("right");
      },
    },
    { id: "vaults", label: "Switch vault", icon: "home", run: () => uiStore.setVaultManager(true) },
    { id: "settings", label: "Settings", icon: "settings", run: () => uiStore.openSettings() },
  );

  return (
    <Modal open={open} onClose={close} title="Menu" size="sm" presentation="sheet" className="mb-sheet" data-testid="mobile-menu-sheet">
      <EntryList label="Actions" entries={actions} close={close} />
      <EntryList label="More" entries={more} close={close} />
    </Modal>
  );
}
