import { useEffect, useState } from "react";
import { ShieldAlert } from "lucide-react";
import { ImportVerdictBadge } from "@/components/ImportVerdictBadge";
import { App } from "@/lib/bridge";
import type { ImportInfo } from "@/lib/types";

/** Loads a driver's imports, latest first; null until they arrive. */
export function useDriverImports(cardNumber: string): ImportInfo[] | null {
  const [imports, setImports] = useState<ImportInfo[] | null>(null);
  useEffect(() => {
    let live = true;
    App.ListImports(cardNumber)
      .then((list) => live && setImports(list ?? []))
      .catch(() => live && setImports([]));
    return () => {
      live = false;
    };
  }, [cardNumber]);
  return imports;
}

/** Every import of a driver with the verdict of its file's signatures. */
export function DriverImports({ imports }: { imports: readonly ImportInfo[] }) {
  if (imports.length === 0) return null;
  return (
    <ul data-slot="driver-imports" aria-label="Imports" className="divide-y border-t text-sm">
      {imports.map((i) => (
        <li key={i.id} className="flex items-center justify-between gap-3 px-4 py-2">
          <div className="min-w-0">
            <div className="truncate font-mono text-xs" title={i.filename}>
              {i.filename}
            </div>
            <div className="text-xs text-muted-foreground">{i.importedAt.slice(0, 10)}</div>
          </div>
          <ImportVerdictBadge verdict={i.authenticity} />
        </li>
      ))}
    </ul>
  );
}

/** The drivers list's mark for a driver with an import that is not authentic. */
export function UnauthenticMark({ count }: { count?: number }) {
  if (!count) return null;
  const text = `${count} import${count === 1 ? "" : "s"} not authentic`;
  return (
    <span data-slot="unauthentic-mark" title={text} className="inline-flex items-center gap-1 text-xs text-destructive">
      <ShieldAlert className="size-3.5" aria-hidden />
      {text}
    </span>
  );
}
