import ij.ImagePlus;
import ij.ImageStack;
import ij.io.Opener;
import ij.measure.Calibration;

// Opens a TIFF the way ImageJ's File > Open does and prints what ImageJ makes of it: the
// hyperstack's shape, its calibration, its Info and, for each slice, its label and pixels.
public class ReadStack {
    public static void main(String[] args) {
        ImagePlus imp = new Opener().openImage(args[0]);
        if (imp == null) {
            System.out.println("error: ImageJ could not open " + args[0]);
            System.exit(1);
        }
        Calibration cal = imp.getCalibration();
        System.out.println("shape " + imp.getWidth() + " " + imp.getHeight() + " "
                           + imp.getNChannels() + " " + imp.getNSlices() + " " + imp.getNFrames());
        System.out.println("frame_interval " + cal.frameInterval);
        System.out.println("time_unit " + cal.getTimeUnit());
        System.out.println("value_unit " + cal.getValueUnit());
        Object info = imp.getProperty("Info");
        if (info != null)
            for (String line : info.toString().split("\n"))
                System.out.println("info " + line);
        ImageStack stack = imp.getStack();
        for (int i = 1; i <= stack.getSize(); i++) {
            StringBuilder pixels = new StringBuilder();
            short[] p = (short[]) stack.getPixels(i);
            for (short v : p)
                pixels.append(' ').append(v & 0xffff);
            System.out.println("slice " + i + "\t" + stack.getSliceLabel(i) + "\t" + pixels.toString().trim());
        }
    }
}
