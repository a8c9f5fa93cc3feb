# A WebDriver session drives the program's window: argv[1] is the program, argv[2:] its arguments.
import sys
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options
from selenium.webdriver.webkitgtk.webdriver import WebDriver

options = Options()
options.binary_location = sys.argv[1]
for argument in sys.argv[2:]:
    options.add_argument(argument)
options.set_capability("browserName", "test_ui")
driver = WebDriver(options=options)
try:
    print("styled:", driver.find_element(By.ID, "styled").text)
    driver.find_element(By.ID, "about").click()
    contents = driver.find_element(By.ID, "ContentsLayer")
    WebDriverWait(driver, 20).until(lambda d: contents.text == "about 3")
    print("contents:", contents.text)
finally:
    driver.quit()
