import { ShieldAlert, ShieldQuestion } from "lucide-react";
import { useEffect, useState } from "react";
import { Alert, AlertTitle } from "@/components/ui/alert";
import { sourceAuthenticityLine, sourceNotice } from "@/lib/authenticity";
import { App } from "@/lib/bridge";
import type { DriverData } from "@/lib/data";
import type { ImportInfo } from "@/lib/types";
import { cn } from "@/lib/utils";

/**
 * The driver's imports behind a page of their data: those the page read, or
 * (a day read on its own carries none) asked for when the driver's profile
 * counts an import that is not authentic. Null while they are on their way.
 */
function useSourceImports(data: DriverData): readonly ImportInfo[] | null {
  const { cardNumber, imports } = data;
  const ask = imports.length === 0 && (data.profile.unauthenticImports ?? 0) > 0;
  const [asked, setAsked] = useState<{ cardNumber: string; list: ImportInfo[] } | null>(null);
  useEffect(() => {
    if (!ask) return;
    let live = true;
    App.ListImports(cardNumber).then(
      (list) => live && setAsked({ cardNumber, list: list ?? [] }),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [ask, cardNumber]);
  if (!ask) return imports;
  return asked?.cardNumber === cardNumber ? asked.list : null;
}

/** One line over a page of the driver's data when some of it comes from a download that is not authentic. */
export function SourceNotice({ data, className }: { data: DriverData; className?: string }) {
  const notice = sourceNotice(useSourceImports(data));
  if (notice === null) return null;
  const bad = notice.tone === "bad";
  const Icon = bad ? ShieldAlert : ShieldQuestion;
  return (
    <Alert
      data-slot="source-notice"
      data-tone={notice.tone}
      variant={bad ? "destructive" : "default"}
      title={notice.details.join("\n")}
      className={cn("py-2", className)}
    >
      <Icon />
      <AlertTitle>{notice.text}</AlertTitle>
    </Alert>
  );
}

/** The weekly report's statement on where its data comes from, naming any verdict that is not "authentic". */
export function SourceAuthenticity({ data }: { data: DriverData }) {
  const imports = useSourceImports(data);
  if (imports === null) return null;
  const notice = sourceNotice(imports);
  return (
    <div data-slot="source-authenticity" data-tone={notice?.tone} className={cn("text-xs", notice && "font-bold")}>
      {sourceAuthenticityLine(imports)}
    </div>
  );
}
