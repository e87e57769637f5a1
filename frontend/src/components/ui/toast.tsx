// Notifications in a corner of the window. No page shows one before it is
// drawn, so their code and its styles are read only once the page is: the
// toaster mounts in the frame after the first, and a notification asked for
// before then waits for it.
import { lazy, Suspense, useEffect, type ReactNode } from "react";
import type { ExternalToast, ToasterProps } from "sonner";
import { usePainted } from "@/lib/later";

const sonner = () => import("sonner");

let toasterReady: () => void = () => {};
const mounted = new Promise<void>((resolve) => (toasterReady = resolve));

const LoadedToaster = lazy(() =>
  sonner().then(({ Toaster: Sonner }) => ({
    default: function LoadedToaster(props: ToasterProps) {
      // After the toaster's own effects: it listens for notifications from here on.
      useEffect(() => toasterReady(), []);
      return <Sonner {...props} />;
    },
  })),
);

/** Where notifications appear; mount it once, beside the page. */
export function Toaster(props: ToasterProps) {
  const painted = usePainted();
  if (!painted) return null;
  return (
    <Suspense fallback={null}>
      <LoadedToaster {...props} />
    </Suspense>
  );
}

type Sonner = Awaited<ReturnType<typeof sonner>>["toast"];

// Every call waits the same steps, so notifications keep the order they were asked in.
function whenShown(show: (t: Sonner) => void): void {
  void mounted.then(sonner).then(({ toast: t }) => show(t));
}

let serial = 0;

function shower(kind?: "success" | "error" | "warning" | "loading") {
  /** Shows a notification, or replaces the one of `data.id`; returns its id. */
  return (message: ReactNode, data?: ExternalToast): string | number => {
    const id = data?.id ?? `toast-${++serial}`;
    whenShown((t) => (kind ? t[kind] : t)(message, { ...data, id }));
    return id;
  };
}

/** Notifications: `toast(title, data)` and one function per kind, as sonner's own. */
export const toast = Object.assign(shower(), {
  success: shower("success"),
  error: shower("error"),
  warning: shower("warning"),
  loading: shower("loading"),
  dismiss: (id?: string | number) => whenShown((t) => t.dismiss(id)),
});
