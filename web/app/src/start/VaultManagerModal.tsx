import { uiStore } from "@corvane/core";
import { Button, Modal, useBackHandler } from "@corvane/ui";
import { useSyncExternalStore } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../boot/appStore";
import { VaultPicker, type VaultPickerApp } from "./VaultPicker";
import "./startScreens.css";

const subscribeUi = (onChange: () => void) => uiStore.subscribe(onChange);
const managerOpen = () => uiStore.getState().vaultManagerOpen;

/** The vault list of an open session: switch to another vault, or close this one. */
export function VaultManagerModal({ app }: { app: Omit<VaultPickerApp, "vaults"> }) {
  const open = useSyncExternalStore(subscribeUi, managerOpen);
  const { vaults, currentId, closeVault } = useAppStore(
    useShallow((state) => ({ vaults: state.vaults, currentId: state.session?.ref.id ?? null, closeVault: state.closeVault })),
  );
  const close = () => uiStore.setVaultManager(false);
  useBackHandler(open, close);
  return (
    <Modal
      open={open}
      onClose={close}
      title="Vaults"
      size="lg"
      className="sh-vaultmodal"
      footer={
        <Button
          variant="secondary"
          icon="x"
          onClick={() => {
            close();
            void closeVault();
          }}
        >
          Close this vault
        </Button>
      }
    >
      <VaultPicker app={{ ...app, vaults }} currentId={currentId} onOpened={close} />
    </Modal>
  );
}
