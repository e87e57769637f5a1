import { useDriverImports } from "@/components/DriverImports";
import { sourceAuthenticityLine } from "@/lib/authenticity";

/** The weekly report's statement on whether the data comes from authentic downloads only. */
export function SourceAuthenticity({ cardNumber }: { cardNumber: string }) {
  const imports = useDriverImports(cardNumber);
  if (imports === null) return null;
  return (
    <div data-slot="source-authenticity" className="text-xs">
      {sourceAuthenticityLine(imports)}
    </div>
  );
}
