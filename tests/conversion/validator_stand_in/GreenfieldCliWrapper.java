// Test stand-in for the PDF/A validator's command-line entry. It takes the same command line
// ("--format xml --flavour 2b FILE", with user.home and java.io.tmpdir set to the work folder),
// writes the same kind of XML report to standard output and exits as the validator does: 0 when
// the file is compliant, 1 when it is not. A file counts as compliant when its XMP metadata names
// PDF/A part 2, conformance B.
//
// A file named "mode" beside the jar changes its behaviour for a test: "hang" sleeps for ever
// (after writing its process id to "pid" beside the jar), "garbage" writes a report without a
// report element and exits 0, "pass" reports any file compliant, "reject" reports any file not
// compliant and exits 0, "silent-failure" writes nothing and exits 1, "contradiction" reports
// compliance but exits 1, "crash" exits 3.
package org.verapdf.apps;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.regex.Pattern;

public final class GreenfieldCliWrapper {
  private GreenfieldCliWrapper() {}

  private static String report(String file, boolean compliant) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<report><buildInformation/><jobs><job>"
        + "<item size=\"0\"><name>" + file + "</name></item>"
        + "<validationReport jobEndStatus=\"normal\" profileName=\"PDF/A-2B validation profile\""
        + " statement=\"" + (compliant ? "PDF file is compliant with Validation Profile requirements."
                                       : "PDF file is not compliant with Validation Profile requirements.")
        + "\" isCompliant=\"" + compliant + "\">"
        + "<details passedRules=\"1\" failedRules=\"" + (compliant ? 0 : 1) + "\"/></validationReport>"
        + "</job></jobs></report>\n";
  }

  public static void main(String[] args) throws Exception {
    if (args.length != 5 || !args[0].equals("--format") || !args[1].equals("xml")
        || !args[2].equals("--flavour") || !args[3].equals("2b")) {
      System.err.println("unexpected arguments");
      System.exit(2);
    }
    String home = System.getProperty("user.home");
    String tmp = System.getProperty("java.io.tmpdir");
    Path file = Paths.get(args[4]);
    if (home == null || !home.equals(tmp) || !file.startsWith(Paths.get(home))) {
      System.err.println("user.home and java.io.tmpdir must both name the work folder");
      System.exit(2);
    }
    Path jar = Paths.get(GreenfieldCliWrapper.class.getProtectionDomain().getCodeSource().getLocation().toURI());
    Path modeFile = jar.resolveSibling("mode");
    String mode = Files.exists(modeFile) ? Files.readString(modeFile).trim() : "judge";
    switch (mode) {
      case "hang":
        Files.writeString(jar.resolveSibling("pid"), Long.toString(ProcessHandle.current().pid()));
        Thread.sleep(Long.MAX_VALUE);
        break;
      case "garbage":
        System.out.print("<report><jobs/></report>\n");
        System.exit(0);
        break;
      case "pass":
        System.out.print(report(file.toString(), true));
        System.exit(0);
        break;
      case "reject":
        System.out.print(report(file.toString(), false));
        System.exit(0);
        break;
      case "silent-failure":
        System.exit(1);
        break;
      case "contradiction":
        System.out.print(report(file.toString(), true));
        System.exit(1);
        break;
      case "crash":
        System.exit(3);
        break;
      default:
        break;
    }
    String text = new String(Files.readAllBytes(file), StandardCharsets.ISO_8859_1);
    boolean compliant = Pattern.compile("pdfaid:part(>|=\")2").matcher(text).find()
        && Pattern.compile("pdfaid:conformance(>|=\")B").matcher(text).find();
    System.out.print(report(file.toString(), compliant));
    System.out.flush();
    System.exit(compliant ? 0 : 1);
  }
}
